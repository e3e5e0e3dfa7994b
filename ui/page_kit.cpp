#include "ui/page_kit.hpp"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "base/numbers.hpp"
#include "ui/messages.hpp"

namespace tallymere::ui {

const QStringList& programFontFamilies() {
    static const QStringList families{"宋体", "SimSun", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans CJK"};
    return families;
}

QFont programFont(int pixelSize) {
    QFont f;
    f.setFamilies(programFontFamilies());
    f.setPixelSize(pixelSize);
    return f;
}

QFont titleFont() {
    QFont bold = programFont(16);
    bold.setBold(true);
    return bold;
}

bool dialogKey(const QKeyEvent* event, QAbstractButton* defaultButton, QAbstractButton* cancelButton) {
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    switch (event->key()) {
        case Qt::Key_Escape: cancelButton->click(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto* focused = qobject_cast<QToolButton*>(QApplication::focusWidget());
            (focused && focused->window() == defaultButton->window() ? focused : defaultButton)->click();
            return true;
        }
        default: return false;
    }
}

void showStatusMessage(QWidget* w, const QString& text) {
    if (auto* main = qobject_cast<QMainWindow*>(w->window())) main->statusBar()->showMessage(text, 10000);
}

QLineEdit* makeCellEdit(QWidget* parent, const char* name, bool readOnly, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setFrame(false);
    edit->setReadOnly(readOnly);
    edit->setFont(programFont());
    edit->setFixedWidth(width);
    if (readOnly) edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

std::string textOf(const QLineEdit* edit) { return edit->text().toStdString(); }

void setNumber(QLineEdit* edit, long double value) { edit->setText(QString::fromStdString(formatNumber(value))); }

long double numberIn(const QLineEdit* edit) { return parseNumber(textOf(edit)); }

bool anyEmpty(std::initializer_list<const QLineEdit*> edits) {
    for (const QLineEdit* e : edits)
        if (e->text().isEmpty()) return true;
    return false;
}

void setComputeKey(QAction* action) {
    // Only the action of the page on screen answers: a hidden page's button is not in sight.
    action->setShortcut(QKeySequence(kComputeKey));
    action->setToolTip(action->toolTip() + " (" + action->shortcut().toString(QKeySequence::NativeText) + ")");
}

QAction* makeComputeAction(QWidget* owner, const char* name, const QString& hint, std::function<void()> slot) {
    QAction* action = makeNamedAction(owner, name, "计算", std::move(slot));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    setComputeKey(action);
    return action;
}

QToolButton* makeActionButton(QWidget* parent, const char* name, QAction* action) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumSize(75, 28);
    return button;
}

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setMinimumSize(75, 28);
    return button;
}

EditChain::EditChain(std::vector<QLineEdit*> edits, QWidget* guardParent)
    : QObject(guardParent), edits_(std::move(edits)), guardParent_(guardParent) {
    for (QLineEdit* e : edits_) e->installEventFilter(this);
}

bool EditChain::mayLeave(QLineEdit* edit) {
    const auto check = checks_.find(edit);
    if (check == checks_.end()) return true;
    bool ok = false;
    // A conversion error while checking shows its message and keeps the focus.
    runGuarded(guardParent_, [&] { ok = check->second(); });
    return ok;
}

bool EditChain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Entered by the keyboard (Enter, Down, Up, Tab) or by the page's
        // refocus after a computation: the old text is selected, so typing
        // replaces it. A click still places the cursor, and coming back from
        // a menu or another window leaves the edit as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->selectAll();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const auto it = std::find(edits_.begin(), edits_.end(), edit);
    if (it == edits_.end()) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool last = it + 1 == edits_.end();
    if (enter || key == Qt::Key_Down) {
        if (last && !enter) return true;  // Down in the last edit does nothing
        if (!mayLeave(edit)) return true;
        if (last) {
            if (onLastEnter_) onLastEnter_();
        } else {
            (*(it + 1))->setFocus();
        }
        return true;
    }
    if (key == Qt::Key_Up) {
        if (it != edits_.begin()) (*(it - 1))->setFocus();
        return true;
    }
    return false;
}

LinedTable::LinedTable(QWidget* parent) : QFrame(parent), grid_(new QGridLayout(this)) {
    grid_->setSpacing(0);
    grid_->setContentsMargins(0, 0, 0, 0);
}

QWidget* LinedTable::header(const QString& text, const QString& hint) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(programFont());
    label->setMinimumSize(60, 34);
    if (!hint.isEmpty()) label->setToolTip(hint);
    return label;
}

namespace {

// A table cell around an edit: a click anywhere in it, on the letter or the
// margins too, puts the focus into the edit. Not by a focus proxy: Tab takes
// a widget whose proxy takes Tab as a stop of its own, so Tab from the last
// edit of a table would go back to the first one through its cell, and the
// buttons below and the report pane could not be reached.
class EditCell : public QWidget {
public:
    EditCell(QLineEdit* edit, QWidget* parent) : QWidget(parent), edit_(edit) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (edit_ && edit_->isEnabled()) edit_->setFocus(Qt::MouseFocusReason);
        event->accept();
    }

private:
    QPointer<QLineEdit> edit_;
};

}  // namespace

QWidget* LinedTable::namedCell(QLineEdit* edit, const QString& letter) {
    auto* cell = new EditCell(edit, this);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(2, 2, 4, 2);
    row->setSpacing(2);
    auto* mark = new QLabel(letter, cell);
    QFont small = programFont(11);
    mark->setFont(small);
    QPalette teal = mark->palette();  // a palette, not a style sheet: cheaper to set up
    teal.setColor(QPalette::WindowText, cellLetterColour(teal));
    mark->setPalette(teal);
    mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mark->setFixedWidth(8);
    row->addWidget(mark);
    row->addWidget(edit);
    return cell;
}

void LinedTable::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // A line around every laid-out cell (spanning labels included).
    for (int i = 0; i < grid_->count(); ++i)
        if (const QWidget* w = grid_->itemAt(i)->widget(); w && !w->property("unlined").toBool())
            painter.drawRect(w->geometry().adjusted(0, 0, -1, -1));
}

QFrame* makePagePanel(QWidget* page, const char* name, int width, int height, const QString& title, QWidget* table,
                      const std::vector<QWidget*>& buttons) {
    auto* panel = new QFrame(page);
    panel->setObjectName(name);
    panel->setFixedSize(width, height);
    auto* column = new QVBoxLayout(panel);
    if (!title.isEmpty()) {
        auto* caption = new QLabel(title, panel);
        caption->setFont(titleFont());
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption);
    }
    column->addWidget(table, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* b : buttons) row->addWidget(b);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();

    // The panel sits centred at the top of its page.
    auto* outer = new QVBoxLayout(page);
    auto* line = new QHBoxLayout;
    line->addStretch();
    line->addWidget(panel);
    line->addStretch();
    outer->addLayout(line);
    outer->addStretch();
    return panel;
}

// ---- spinner -----------------------------------------------------------------------

UpDown::UpDown(const char* name, QLineEdit* edit, int min, int max, int position, QWidget* parent)
    : QWidget(parent), edit_(edit), min_(min), max_(max), position_(position) {
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const bool up : {true, false}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFixedSize(16, 12);
        arrow->setAutoRaise(true);
        arrow->setFocusPolicy(Qt::NoFocus);  // the edit is the Tab stop; Up and Down step it there
        connect(arrow, &QToolButton::clicked, this, [this, up] { step(up ? +1 : -1); });
        column->addWidget(arrow);
    }
    edit_->installEventFilter(this);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || !isEnabled()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    } else if (event->type() == QEvent::Wheel) {
        const int turn = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (turn != 0) step(turn > 0 ? +1 : -1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::step(int delta) {
    // Like a spinner bound to its edit: start from the number shown there.
    bool ok = false;
    const int shown = edit_->text().trimmed().toInt(&ok);
    if (ok) position_ = std::clamp(shown, min_, max_);
    position_ = std::clamp(position_ + delta, min_, max_);
    edit_->setText(QString::number(position_));
    emit clicked();
}

}  // namespace tallymere::ui
