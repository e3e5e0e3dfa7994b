#include "ui/page_kit.hpp"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/numbers.hpp"
#include "stats/fourfold.hpp"
#include "ui/messages.hpp"
#include "ui/report_pane.hpp"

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

void paintWhite(QWidget* w, bool fields) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    if (fields) pal.setColor(QPalette::Base, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QAction* makeComputeAction(QWidget* owner, const char* name, const QString& hint, std::function<void()> slot) {
    QAction* action = makeNamedAction(owner, name, "计算", std::move(slot));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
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

QWidget* LinedTable::namedCell(QLineEdit* edit, const QString& letter) {
    auto* cell = new QWidget(this);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(2, 2, 4, 2);
    row->setSpacing(2);
    auto* mark = new QLabel(letter, cell);
    QFont small = programFont(11);
    mark->setFont(small);
    QPalette teal = mark->palette();  // a palette, not a style sheet: cheaper to set up
    teal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x80));
    mark->setPalette(teal);
    mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mark->setFixedWidth(8);
    row->addWidget(mark);
    row->addWidget(edit);
    // A click anywhere in the cell, on the letter or the margins too, edits
    // the cell: the letter takes no focus, so the click's focus goes up to
    // the cell, which hands it to its edit.
    cell->setFocusPolicy(Qt::ClickFocus);
    cell->setFocusProxy(edit);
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

// ---- page base classes ---------------------------------------------------------

FunctionPage::FunctionPage(const char* name, const PageServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(name);
}

void FunctionPage::openPage() { setFocus(); }

void InputPage::openPage() { firstEdit()->setFocus(); }

QLineEdit* InputPage::addEdit(const std::string& name, bool readOnly, int width) {
    QLineEdit* e = makeCellEdit(this, name.c_str(), readOnly, width);
    edits_[name] = e;
    order_.push_back(e);
    return e;
}

void InputPage::clearAll(ClearPane clearPane, bool focusFirst) {
    if (clearPane == ClearPane::Before) pane()->clearjg();
    for (QLineEdit* e : order_) e->clear();
    if (focusFirst) firstEdit()->setFocus();
    if (clearPane == ClearPane::After) pane()->clearjg();
}

bool InputPage::emptyReportIfIncomplete(std::initializer_list<QLineEdit*> inputs) {
    for (const QLineEdit* e : inputs)
        if (e->text().isEmpty()) {
            pane()->setjg(emptyReport());
            firstEdit()->setFocus();
            return true;
        }
    return false;
}

FourFoldTable* InputPage::addFourFoldTable(const std::string& prefix, const QStringList& columns,
                                           const QStringList& rows, const QStringList& columnHints,
                                           const QString& columnVariable, const QString& rowVariable) {
    auto* table = new FourFoldTable(this);
    QGridLayout* g = table->grid();
    // The spanning variable titles take a row above and a column left of the table.
    const int top = columnVariable.isEmpty() ? 0 : 1;
    const int left = rowVariable.isEmpty() ? 0 : 1;
    if (top) g->addWidget(table->header(columnVariable), 0, left + 1, 1, 3);
    if (left) g->addWidget(table->header(rowVariable), top + 1, 0, 3, 1);
    if (!top && !left) g->addWidget(table->header(QString()), 0, 0);  // the lined corner
    for (int i = 0; i < 3; ++i) {
        g->addWidget(table->header(columns.value(i), columnHints.value(i)), top, left + 1 + i);
        g->addWidget(table->header(rows.value(i)), top + 1 + i, left);
    }
    const QString letters[9] = {"a", "b", "", "c", "d", "", "", "", ""};
    for (int k = 0; k < 9; ++k) {
        const bool total = letters[k].isEmpty();
        QLineEdit* e = addEdit(prefix + std::to_string(k + 1), total);
        table->cells_[static_cast<std::size_t>(k)] = e;
        g->addWidget(table->namedCell(e, letters[k]), top + 1 + k / 3, left + 1 + k % 3);
    }
    return table;
}

void FourFoldTable::showTotals(const std::array<long double, 5>& totals) {
    const std::size_t at[5] = {2, 5, 6, 7, 8};  // a+b, c+d, a+c, b+d, n
    for (std::size_t i = 0; i < 5; ++i) setNumber(cells_[at[i]], totals[i]);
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
        connect(arrow, &QToolButton::clicked, this, [this, up] { step(up ? +1 : -1); });
        column->addWidget(arrow);
    }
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
