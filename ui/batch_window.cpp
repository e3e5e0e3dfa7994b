#include "ui/batch_window.hpp"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/window_placement.hpp"

namespace tallymere::ui {

namespace {

constexpr int kVar1Col = 2, kVar2Col = 3;

// The kit's own six-item menu is not used here: the window's commands take its place.
const char* const kUnusedKitItems[6] = {"", "", "", "", "", ""};

// Shows both grids once a run is over, also when it ended early, so that
// the rows written so far are on screen before a message box appears.
struct ShowGridsAfterRun {
    BatchGrid* input;
    BatchGrid* result;
    ~ShowGridsAfterRun() {
        input->showGrid();
        result->showGrid();
    }
};

QLabel* headerPanel(const QString& text, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = programFont(15);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(26);
    return label;
}

}  // namespace

// ---- grids ---------------------------------------------------------------------------

BatchGrid::BatchGrid(const char* name, TextGrid grid, int firstTypedColumn, QWidget* parent)
    : StringGrid(name, std::move(grid), "", kUnusedKitItems, parent), firstTypedColumn_(firstTypedColumn) {
    QAbstractItemDelegate* kitDelegate = itemDelegate();
    setItemDelegate(new BatchCellDelegate(this, this));
    delete kitDelegate;
    if (firstTypedColumn_ >= model()->columnCount()) setEditTriggers(NoEditTriggers);
    freezeHeaders(1, 0, [this](QTableView* strip) { return new BatchCellDelegate(this, strip); });
}

bool BatchGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && index.column() < firstTypedColumn_) return false;
    return StringGrid::edit(index, trigger, event);
}

void BatchGrid::keyboardSearch(const QString&) {
    // Letters typed on a read-only cell do nothing; they do not jump to a cell
    // that begins with them.
}

void BatchGrid::advanceOnEnter() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    int col = current.column(), row = current.row();
    const int lastCol = model()->columnCount() - 1, lastRow = model()->rowCount() - 1;
    if (col < lastCol) {
        ++col;
    } else if (row < lastRow) {
        col = firstTypedColumn_;
        ++row;
    } else {
        return;  // the last cell: Enter goes nowhere
    }
    setCurrentIndex(model()->index(row, col));
}

void BatchGrid::keyPressEvent(QKeyEvent* event) {
    if (leaveGridByCtrlTab(this, event)) return;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && firstTypedColumn_ < model()->columnCount()) return advanceOnEnter();
    // Every other key as a plain table does it: the kit's key bindings give
    // way to the window's commands, which come as shortcuts.
    QTableView::keyPressEvent(event);
}

void BatchGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (menu_) menu_->exec(event->globalPos());
}

BatchCellDelegate::BatchCellDelegate(BatchGrid* grid, QObject* parent)
    : GridCellDelegate([grid](bool) { grid->advanceOnEnter(); }, parent) {}

void BatchCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const bool centred = index.row() == 0 || index.column() < kVar1Col;
    option->displayAlignment = (centred ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
    // The title row is not selectable, yet its text is drawn in full colour.
    option->state |= QStyle::State_Enabled;
    const QPalette& normal = option->widget ? option->widget->palette() : QApplication::palette();
    // The title row in the button-face colour with the button text on it.
    const bool title = index.row() == 0;
    option->palette.setBrush(QPalette::Text,
                             normal.brush(QPalette::Active, title ? QPalette::ButtonText : QPalette::Text));
    if (title) option->backgroundBrush = normal.brush(QPalette::Active, QPalette::Button);
}

// ---- window --------------------------------------------------------------------------

BatchWindow::BatchWindow(std::function<DecimalSettings()> decimals, QWidget* parent)
    : QWidget(parent, Qt::Window), decimals_(std::move(decimals)) {
    setObjectName("Form6");
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(programFont(15));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* title = headerPanel("四格表形式数据批量计算", true, this);
    title->setObjectName("titlePanel");
    title->setFont(titleFont());
    title->setFixedHeight(40);
    column->addWidget(title);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("splitter");
    splitter->setHandleWidth(5);
    splitter->setChildrenCollapsible(false);
    column->addWidget(splitter, 1);

    // Left: the input grid under its header; it comes first in the tab order.
    auto* inputPanel = new QWidget(splitter);
    inputPanel->setObjectName("inputPanel");
    auto* inputColumn = new QVBoxLayout(inputPanel);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    inputColumn->setSpacing(0);
    inputColumn->addWidget(headerPanel("输入数据(可复制粘贴)", false, inputPanel));
    StringGrid1_ = new BatchGrid("StringGrid1", batchInputGrid(), kVar1Col, inputPanel);
    StringGrid1_->setColumnWidth(1, 40);
    StringGrid1_->setColumnWidth(kVar1Col, 90);
    StringGrid1_->setColumnWidth(kVar2Col, 90);
    inputColumn->addWidget(StringGrid1_, 1);

    // Middle: the three compute buttons and, set apart, the close button.
    auto* buttonPanel = new QWidget(splitter);
    buttonPanel->setObjectName("buttonPanel");
    auto* buttons = new QVBoxLayout(buttonPanel);
    buttons->setContentsMargins(0, 40, 0, 0);
    buttons->setSpacing(12);

    // Right: the result grid under its bold header.
    auto* resultPanel = new QWidget(splitter);
    resultPanel->setObjectName("resultPanel");
    auto* resultColumn = new QVBoxLayout(resultPanel);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(0);
    resultColumn->addWidget(headerPanel("计算结果", true, resultPanel));
    StringGrid2_ = new BatchGrid("StringGrid2", batchResultGrid(), 9, resultPanel);
    const int widths[9] = {65, 55, 85, 85, 85, 100, 100, 100, 100};
    for (int c = 0; c < 9; ++c) StringGrid2_->setColumnWidth(c, widths[c]);
    resultColumn->addWidget(StringGrid2_, 1);

    splitter->addWidget(inputPanel);
    splitter->addWidget(buttonPanel);
    splitter->addWidget(resultPanel);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({320, 180, 780});

    createCommands();
    const char* computeNames[3] = {"jsplsgb", "jsplpdzl", "jsplqqgl"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "pljsButton" + QByteArray::number(i + 1);
        QToolButton* button = makeActionButton(buttonPanel, name.constData(), findChild<QAction*>(computeNames[i]));
        button->setFixedSize(150, 36);
        buttons->addWidget(button, 0, Qt::AlignHCenter);
    }
    buttons->addSpacing(40);
    QToolButton* closeButton = makeButton(buttonPanel, "Button5", "关闭");
    closeButton->setFixedSize(150, 36);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    buttons->addWidget(closeButton, 0, Qt::AlignHCenter);
    buttons->addStretch();

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName("StatusBar1");
    statusBar->setSizeGripEnabled(false);
    status_ = new QLabel(statusBar);
    status_->setObjectName("StatusBar1Panel0");
    statusBar->addWidget(status_, 1);
    column->addWidget(statusBar);

    // Maximised, with its normal size centred on the desktop.
    placeOnScreen(this, {1100, 700});
    setWindowState(Qt::WindowMaximized);
}

QString BatchWindow::statusText() const { return status_->text(); }

// The sixteen commands: the three runs (on the buttons), and the editing
// commands of the two grids, whose shortcut keys act on the grid that has
// the keyboard focus.
void BatchWindow::createCommands() {
    auto command = [this](const char* name, const QString& caption, std::function<void()> slot,
                          BatchGrid* grid = nullptr, QKeySequence key = {}) {
        QAction* a = makeNamedAction(this, name, caption, std::move(slot));
        if (grid) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            grid->addAction(a);
        }
        return a;
    };
    command("jsplsgb", "计算四格表卡方", [this] { jsplsgbExecute(); });
    command("jsplpdzl", "计算配对资料卡方", [this] { jsplpdzlExecute(); });
    command("jsplqqgl", "Fisher精确检验", [this] { jsplqqglExecute(); });

    BatchGrid* in = StringGrid1_;
    QAction* aselall1 = command(
        "aselall1", "全选", [in] { in->selectAllCells(); }, in, Qt::CTRL | Qt::Key_A);
    QAction* acopy1 = command(
        "acopy1", "复制", [in] { StringGridCopyToClipboard(in); }, in, Qt::CTRL | Qt::Key_C);
    QAction* aclean1 = command(
        "aclean1", "清除", [in] { StringGridDelSelectText(in); }, in, Qt::CTRL | Qt::Key_D);
    QAction* acut1 = command(
        "acut1", "剪切",
        [acopy1, aclean1] {
            acopy1->trigger();
            aclean1->trigger();
        },
        in, Qt::CTRL | Qt::Key_X);
    QAction* apaste1 = command(
        "apaste1", "粘贴", [this] { apaste1Execute(); }, in, Qt::CTRL | Qt::Key_V);
    QAction* aclear1 = command(
        "aclear1", "清空", [this] { aclear1Execute(); }, in, Qt::CTRL | Qt::Key_E);

    BatchGrid* out = StringGrid2_;
    QAction* aselall2 = command(
        "aselall2", "全选", [out] { out->selectAllCells(); }, out, Qt::CTRL | Qt::Key_A);
    QAction* acopy2 = command(
        "acopy2", "复制", [out] { StringGridCopyToClipboard(out); }, out, Qt::CTRL | Qt::Key_C);
    QAction* aclean2 = command(
        "aclean2", "清除", [out] { StringGridDelSelectText(out); }, out, Qt::CTRL | Qt::Key_D);
    QAction* aclear2 = command(
        "aclear2", "清空", [out] { out->clearCells(); }, out, Qt::CTRL | Qt::Key_E);
    command(
        "acut2", "剪切",
        [acopy2, aclean2] {
            acopy2->trigger();
            aclean2->trigger();
        },
        out, Qt::CTRL | Qt::Key_X);
    command(
        "apaste2", "粘贴", [out] { StringGridPasteFromClipboard(out); }, out, Qt::CTRL | Qt::Key_V);

    auto* PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addAction(aselall1);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({acut1, acopy1, apaste1});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({aclean1, aclear1});
    in->setPopupMenu(PopupMenu1);

    auto* PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    PopupMenu2->addAction(aselall2);
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(acopy2);
    PopupMenu2->addSeparator();
    PopupMenu2->addActions({aclean2, aclear2});
    out->setPopupMenu(PopupMenu2);
}

void BatchWindow::aclear1Execute() {
    StringGrid1_->editAll("清空", [](TextGrid& input) {
        for (int row = 1; row < input.RowCount(); ++row) {
            input.setCell(kVar1Col, row, {});
            input.setCell(kVar2Col, row, {});
        }
    });
}

void BatchWindow::apaste1Execute() {
    PasteRule rule = PasteRule::Text;
    const std::string text = clipboardText(&rule).toStdString();
    BatchPaste paste;
    const auto write = [&](TextGrid& input) { paste = pasteBatchInput(input, text, rule); };
    if (text.empty()) {
        write(StringGrid1_->grid());  // nothing to paste: no step
    } else {
        StringGrid1_->editAll("粘贴", write);
    }
    if (const std::optional<std::string> message = batchPasteMessage(paste))
        showMessage(this, QString::fromStdString(*message));
}

void BatchWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: no new showing
    setWindowTitle("TallymereV2.1");
    TextGrid& input = StringGrid1_->grid();
    labelBatchInput(input);
    input.setFocus(kVar1Col, 1);
    StringGrid1_->showGrid();
    StringGrid1_->setFocus();
}

// A run: the status text, then the engine fills the result grid table by
// table (the titles, the emptied grid, the "0" of empty value cells, the
// blocks) and stops at the first blank 变量1 or at a table it cannot compute.
void BatchWindow::run(BatchRule rule) {
    StringGrid1_->commitPendingEdit();  // a text still being typed belongs to the run
    status_->setText("正在计算，请稍后...");
    const bool done = runGuarded(this, [&] {
        const ShowGridsAfterRun show{StringGrid1_, StringGrid2_};
        runBatchChecked(rule, StringGrid1_->grid(), StringGrid2_->grid(), decimals_());
    });
    // The status line always ends in a final text.
    status_->setText(done ? "计算完成" : "计算未完成");
}

}  // namespace tallymere::ui
