#pragma once
// Small pieces shared by the input pages: what a page needs from the main
// window, the edit boxes and their keyboard chain, and the drawn table.

#include <QFrame>
#include <QLineEdit>
#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/decimals.hpp"

class QAction;
class QGridLayout;
class QToolButton;

namespace tallymere::ui {

class ReportPane;

// What a page uses of the main window: the report pane and the decimal
// settings as they stand when a computation runs.
struct PageServices {
    ReportPane* pane = nullptr;
    std::function<DecimalSettings()> decimals;
};

// The program's font: "宋体", falling back to an installed CJK font.
QFont programFont(int pixelSize = 15);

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

// A flat button that runs an action and shows its caption and hint.
QToolButton* makeActionButton(QWidget* parent, const char* name, QAction* action);
// A flat button with a caption.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption);

// Keyboard chain over a page's input edits: Enter or Down moves to the next
// edit, Up to the previous one; Enter in the last edit runs the page's
// computation. An edit may carry a check that runs when it is left by the
// keyboard and keeps the focus when it fails.
class EditChain : public QObject {
public:
    EditChain(std::vector<QLineEdit*> edits, QWidget* guardParent);
    void setLeaveCheck(QLineEdit* edit, std::function<bool()> check) { checks_[edit] = std::move(check); }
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
    QGridLayout* grid() const { return grid_; }
    // A header label (row and column titles of the table).
    QWidget* header(const QString& text, const QString& hint = {});
    // An edit with the small teal letter that names its four-fold cell.
    QWidget* namedCell(QLineEdit* edit, const QString& letter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* grid_;
};

// The centred fixed-size panel of a page: a bold title, the table, the buttons.
QFrame* makePagePanel(QWidget* page, const char* name, int width, int height, const QString& title, QWidget* table,
                      const std::vector<QWidget*>& buttons);

}  // namespace tallymere::ui
