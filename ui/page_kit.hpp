#pragma once
// The building blocks that the pages and windows share: the program's font,
// the edit boxes and their keyboard chain, compute actions, spinners and the
// drawn tables.

#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/decimals.hpp"
#include "ui/colours.hpp"

class QAbstractButton;
class QGridLayout;
class QKeyEvent;
class QToolButton;

namespace tallymere::ui {

// The font families of every text the program shows: "宋体", then an
// installed CJK font in its place.
const QStringList& programFontFamilies();
// The program's font at a pixel size.
QFont programFont(int pixelSize = 15);
// A bold page title (16 px).
QFont titleFont();

// Shows a short notice in the status line of the main window that holds w.
void showStatusMessage(QWidget* w, const QString& text);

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

// The key that runs the computation of the page on screen, on every page.
inline constexpr Qt::Key kComputeKey = Qt::Key_F9;
// Gives a page's compute action the compute key, shown in its tool tip.
void setComputeKey(QAction* action);

// A page's compute action: caption "计算", the hint as tool tip and status
// tip (none when empty), running slot when triggered, with the compute key.
// The shortcut keys and the compute buttons trigger it by its name.
QAction* makeComputeAction(QWidget* owner, const char* name, const QString& hint, std::function<void()> slot);
// A flat button that runs an action and shows its caption and hint.
QToolButton* makeActionButton(QWidget* parent, const char* name, QAction* action);
// A flat button with a caption.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption);

// The keys of a dialog in a window of buttons: Escape clicks the cancel
// button; Enter clicks the button that has the focus, or else the default
// button. Returns whether the key was one of them.
bool dialogKey(const QKeyEvent* event, QAbstractButton* defaultButton, QAbstractButton* cancelButton);

// Up and down arrows tied to an edit: a click reads the edit's number, steps
// it within [min, max], writes it back and then reports the click. The Up
// and Down keys in the edit and the mouse wheel over it step it the same way.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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

}  // namespace tallymere::ui
