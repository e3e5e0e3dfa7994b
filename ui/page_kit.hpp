#pragma once
// The building blocks that the function pages share: what a page needs from
// the main window, the page base classes, the program's font, the edit boxes
// and their keyboard chain, compute actions, and the drawn tables.

#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/decimals.hpp"
#include "ui/colours.hpp"

class QGridLayout;
class QToolButton;

namespace tallymere::ui {

class ReportPane;

// What a page uses of the main window: the report pane and the decimal
// settings as they stand when a computation runs.
struct PageServices {
    ReportPane* pane = nullptr;                  // the report pane jg1
    std::function<DecimalSettings()> decimals;  // the decimal settings, read when a computation runs
};

// The font families of every text the program shows: "宋体", then an
// installed CJK font in its place.
const QStringList& programFontFamilies();
// The program's font at a pixel size.
QFont programFont(int pixelSize = 15);
// A bold page title (16 px).
QFont titleFont();

// A single-line, right-aligned, borderless edit.
QLineEdit* makeCellEdit(QWidget* parent, const char* name, bool readOnly, int width);

// The edit's text as UTF-8.
std::string textOf(const QLineEdit* edit);
// Writes a number in the general number format.
void setNumber(QLineEdit* edit, long double value);
// The edit's number (a conversion error names the text).
long double numberIn(const QLineEdit* edit);
// True when one of the edits is empty.
bool anyEmpty(std::initializer_list<const QLineEdit*> edits);

// An action named `name` (its objectName) with a caption, owned by `owner`,
// running slot (a member function of owner, or any callable) when triggered.
template <typename Owner, typename Slot>
QAction* makeNamedAction(Owner* owner, const char* name, const QString& caption, Slot slot) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, owner, std::move(slot));
    return action;
}

// A page's compute action: caption "计算", the hint as tool tip and status
// tip (none when empty), running slot when triggered. The shortcut keys and
// the compute buttons trigger it by its name.
QAction* makeComputeAction(QWidget* owner, const char* name, const QString& hint, std::function<void()> slot);
// A flat button that runs an action and shows its caption and hint.
QToolButton* makeActionButton(QWidget* parent, const char* name, QAction* action);
// A flat button with a caption.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption);

// Up and down arrows tied to an edit: a click reads the edit's number, steps
// it within [min, max], writes it back and then reports the click.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(const char* name, QLineEdit* edit, int min, int max, int position, QWidget* parent);
    // The spinner's position (the last number it wrote).
    int position() const { return position_; }
    // A click on the up arrow.
    void stepUp() { step(+1); }
    // A click on the down arrow.
    void stepDown() { step(-1); }

signals:
    // After the new position is in the edit.
    void clicked();

private:
    void step(int delta);
    QLineEdit* edit_;
    int min_, max_, position_;
};

// Keyboard chain over a page's input edits: Enter or Down moves to the next
// edit, Up to the previous one; Enter in the last edit runs the page's
// computation. An edit may carry a check that runs when it is left by the
// keyboard and keeps the focus when it fails.
class EditChain : public QObject {
public:
    // The edits in chain order; messages of the leave checks go to guardParent.
    EditChain(std::vector<QLineEdit*> edits, QWidget* guardParent);
    // A check run when the edit is left by Enter or Down; false keeps the focus there.
    void setLeaveCheck(QLineEdit* edit, std::function<bool()> check) { checks_[edit] = std::move(check); }
    // What Enter in the last edit runs.
    void setOnLastEnter(std::function<void()> action) { onLastEnter_ = std::move(action); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayLeave(QLineEdit* edit);
    std::vector<QLineEdit*> edits_;
    QWidget* guardParent_;
    std::map<QLineEdit*, std::function<bool()>> checks_;
    std::function<void()> onLastEnter_;
};

// A frame holding a grid of labels and edits with the table lines drawn
// between its cells.
class LinedTable : public QFrame {
public:
    explicit LinedTable(QWidget* parent);
    // The layout that places the cells.
    QGridLayout* grid() const { return grid_; }
    // A header label (row and column titles of the table).
    QWidget* header(const QString& text, const QString& hint = {});
    // An edit with the small teal letter that names its four-fold cell; a
    // click anywhere in the cell puts the focus into the edit.
    QWidget* namedCell(QLineEdit* edit, const QString& letter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* grid_;
};

// The centred fixed-size panel of a page: a bold title, the table, the buttons.
QFrame* makePagePanel(QWidget* page, const char* name, int width, int height, const QString& title, QWidget* table,
                      const std::vector<QWidget*>& buttons);

// A page of the main window's function notebooks. The main window creates it
// the first time its function is opened and calls openPage() every time.
class FunctionPage : public QWidget {
    Q_OBJECT
public:
    // name: the page's objectName (sgbPage0, kfhclPage1…).
    FunctionPage(const char* name, const PageServices& services, QWidget* parent);
    // What opening the page does besides showing it: by default the page
    // takes the focus; pages with editors focus their first one.
    virtual void openPage();

protected:
    ReportPane* pane() const { return services_.pane; }
    DecimalSettings decimals() const { return services_.decimals(); }

private:
    PageServices services_;
};

// Whether and when a page's clear-all empties the report pane.
enum class ClearPane { No, Before, After };

class FourFoldTable;

// A page of named edit boxes (the four-fold, Fisher, chi-square p and paired pages).
class InputPage : public FunctionPage {
    Q_OBJECT
public:
    using FunctionPage::FunctionPage;
    // An edit of the page by its name (sgbgsEdit1…).
    QLineEdit* edit(const std::string& name) const { return edits_.at(name); }
    // The edit that takes the focus when the page is opened.
    virtual QLineEdit* firstEdit() const = 0;
    // Focuses the first edit.
    void openPage() override;

protected:
    QLineEdit* addEdit(const std::string& name, bool readOnly, int width = 75);
    // The drawn four-fold table with its nine edits (see FourFoldTable).
    FourFoldTable* addFourFoldTable(const std::string& prefix, const QStringList& columns, const QStringList& rows,
                                    const QStringList& columnHints = {}, const QString& columnVariable = {},
                                    const QString& rowVariable = {});
    // The clear button of a page: empties every edit of the page (inputs and
    // derived values), focuses the first edit when asked, and clears the
    // report pane before or after that, or not at all.
    void clearAll(ClearPane pane, bool focusFirst);
    // With an input edit empty, shows the bare report (head and tail), puts
    // the focus on the first edit and returns true.
    bool emptyReportIfIncomplete(std::initializer_list<QLineEdit*> inputs);

private:
    std::map<std::string, QLineEdit*> edits_;
    std::vector<QLineEdit*> order_;  // in the order they were made
};

// The drawn four-fold table of the four-cell, Fisher and paired pages: nine
// edits named prefix1 … prefix9 in reading order, a, b, a+b / c, d, c+d /
// a+c, b+d, n; the four cells carry their small letters and the five totals
// are read-only. Column titles across the top and row titles down the left,
// each group optionally under a spanning variable title ("变量2", "变量1").
class FourFoldTable : public LinedTable {
public:
    // The four input cells.
    QLineEdit* a() const { return cells_[0]; }
    QLineEdit* b() const { return cells_[1]; }
    QLineEdit* c() const { return cells_[3]; }
    QLineEdit* d() const { return cells_[4]; }
    // Writes a+b, c+d, a+c, b+d and n, in that order, into the total cells.
    void showTotals(const std::array<long double, 5>& totals);

private:
    friend class InputPage;
    explicit FourFoldTable(QWidget* parent) : LinedTable(parent) {}
    std::array<QLineEdit*, 9> cells_{};
};

}  // namespace tallymere::ui
