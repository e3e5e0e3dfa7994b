/*
 * Builds a window of read-only statistical tables, with four pages stacked and the one asked for
 * shown. Each table becomes a text grid inside a TextGridModel, which a CriticalTableView displays
 * and a CriticalTableDelegate paints. When the current cell moves, the selection model's signal
 * passes the new column and row to the TextGridModel, whose background colours the delegate then
 * reads. The page enum, the order in which pages are added and the list of window sizes share one
 * numbering, so a change to one must be made in the others.
 */
#include "ui/critical_tables_window.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "base/numbers.hpp"
#include "stats/rank_tables.hpp"
#include "ui/frozen_headers.hpp"
#include "ui/colours.hpp"
#include "ui/page_kit.hpp"
#include "ui/string_grid.hpp"
#include "ui/window_placement.hpp"

namespace tallymere::ui {

namespace {

constexpr int kRowHeight = 22;

// A page of the notebook: its title panel above its content.
QWidget* tablePage(const char* name, const char* panelName, int panelHeight, const QString& title, QWidget* content,
                   int topGap = 0) {
    // The content is handed in without a parent and belongs to the page from here on. It takes all
    // the height the fixed title panel leaves, and topGap keeps a strip free above the panel.
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, topGap, 0, 0);
    column->setSpacing(0);
    auto* panel = new QLabel(title, page);
    panel->setObjectName(panelName);
    QFont bold = programFont(15);
    bold.setBold(true);
    panel->setFont(bold);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedHeight(panelHeight);
    column->addWidget(panel);
    content->setParent(page);
    column->addWidget(content, 1);
    return page;
}

QWidget* fTab(const char* name, CriticalTableView* grid) {
    auto* tab = new QWidget;
    tab->setObjectName(name);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    grid->setParent(tab);
    column->addWidget(grid);
    return tab;
}

}  // namespace

// ---- a table -------------------------------------------------------------------------

CriticalTableView::CriticalTableView(const char* name, const CriticalTable& table, int columnWidth,
                                     int firstColumnWidth, QWidget* parent)
    : QTableView(parent), model_(new TextGridModel(criticalTableGrid(table), this)) {
    setObjectName(name);
    setModel(model_);
    // A view does not take ownership of its delegate, so passing the view as parent is what gets
    // the delegate deleted.
    setItemDelegate(new CriticalTableDelegate(this));
    setFont(programFont(13));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setDefaultSectionSize(columnWidth);
    // A width of 0 leaves the first column at the default set just above.
    if (firstColumnWidth > 0) setColumnWidth(0, firstColumnWidth);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);  // the current row highlighted
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    // Tab moves the focus out of the table instead of stepping from cell to cell.
    setTabKeyNavigation(false);

    // The header cross-hair (the grids' PrepareCanvas and BeforeSelection
    // handlers, tzbStringGrid1PrepareCanvas, tzbStringGrid1BeforeSelection
    // and their like): the model colours the header cells of the current
    // column and row and repaints the old and new ones when the cell moves.
    model_->setHeaderHighlight(inactiveCaptionColour(palette()));
    // This has to follow setModel, which installs a new selection model, and precede
    // setCurrentIndex below, so that the starting cell already reaches the model. The model takes
    // column before row, the reverse of QModelIndex.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { model_->setCurrentCell(current.column(), current.row()); });
    // The start is the first row under the fixed rows, in the first column after the fixed one.
    setCurrentIndex(model_->index(table.FixedRows(), 1));
    // The strips are views of their own, so each gets its own delegate, and header cells are
    // painted by the same rules as the body.
    frozen_ = new FrozenHeaders(this, table.FixedRows(), 1,
                                [](QTableView* strip) { return new CriticalTableDelegate(strip); });
}

void CriticalTableView::keyPressEvent(QKeyEvent* event) {
    // The base class never sees Ctrl+C, so its own copy cannot overwrite what is put on the
    // clipboard here. With a further modifier, as in Ctrl+Shift+C, the clipboard is left empty.
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        QApplication::clipboard()->setText(QString());
        // With Ctrl alone the grid's own copy follows: its one selected cell as block text.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            // The grid keeps a focus of its own, so it is set to the view's current cell before
            // the text is taken from it. The keypad flag is masked out above because it does not
            // count as a further modifier.
            const QModelIndex current = currentIndex();
            TextGrid& grid = model_->grid();
            grid.setFocus(current.column(), current.row());
            const std::string text = StringGridSelectText(grid);
            setClipboardBlock(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void CriticalTableView::wheelEvent(QWheelEvent* event) {
    if (!wheelMovesCursor_) return QTableView::wheelEvent(event);
    event->accept();
    // A wheel notch is 120 units: a delta of 240 gives 2 and moves two rows up, -120 gives -1 and
    // moves one row down, and 60 gives 0 and moves nothing.
    const int notches = event->angleDelta().y() / 120;
    const QModelIndex current = currentIndex();
    if (notches == 0 || !current.isValid()) return;
    // The cursor stops at the first row below the fixed ones and at the last row. With 2 fixed
    // rows, 2 notches up from row 3 give 1, which is raised to 2. The clamp needs at least one row
    // below the fixed ones.
    const int row = std::clamp(current.row() - notches, model_->grid().FixedRows(), model_->rowCount() - 1);
    setCurrentIndex(model_->index(row, current.column()));
}

void CriticalTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    // frozen_ is null until the end of the constructor, and a scroll before then does only the
    // base step.
    if (frozen_) frozen_->keepClear(index);
}

void CriticalTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = qobject_cast<const TextGridModel*>(index.model());
    // Cells of another kind of model get Qt's standard painting, as there is no text grid to ask
    // for fixed rows and columns.
    if (!model) return QStyledItemDelegate::paint(painter, option, index);
    const TextGrid& grid = model->grid();
    const bool fixed = index.row() < grid.FixedRows() || index.column() < grid.FixedCols();
    const QPalette& palette = option.palette;

    QColor background = index.data(Qt::BackgroundRole).value<QColor>();
    // Selection covers whole rows and so takes in column 0 too. Fixed cells skip the highlight and
    // keep the model's background, which carries the cross-hair colour.
    if (!fixed && (option.state & QStyle::State_Selected)) {
        const bool active = option.state & QStyle::State_Active;
        background = palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    }
    const QRect& r = option.rect;
    painter->fillRect(r, background);

    const QString text = index.data(Qt::DisplayRole).toString();
    const int w = option.fontMetrics.horizontalAdvance(text) + 2;
    // One past the last pixel, since QRect::right() would give one less.
    const int right = r.left() + r.width();
    // Rows 0 and 1 and column 0 centred: in the tables with one header row,
    // row 1 is the first table row and is centred too.
    const bool centred = index.row() <= 1 || index.column() == 0;
    // In a cell from 0 to 64 with text 30 wide, w is 32: centred text starts at 16, right-aligned
    // text at 64 - 32 - 2 = 30.
    const int x = centred ? (r.left() + right - w) / 2 : right - w - 2;
    long double value = 0;
    // Centred cells are never coloured as negative. The value is compared only after the text has
    // been read as a number.
    const bool negative = !centred && readsAsNumber(text.toStdString(), &value) && value < 0;
    painter->save();
    // Text wider than its cell is cut at the edge instead of running into the neighbouring cells.
    painter->setClipRect(r);
    painter->setFont(option.font);
    painter->setPen(negative ? negativeNumberColour(palette) : pageTextColour(palette));
    painter->drawText(QRect(x, r.top() + 2, w, r.height() - 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      text);
    painter->restore();
}

// ---- window --------------------------------------------------------------------------

CriticalTablesWindow::CriticalTablesWindow(CriticalTablePage page, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("Form4");
    // Closing the window deletes it together with its pages, so a pointer to it must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(programFont(13));
    paintWhite(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* mainNotebook1 = new QStackedWidget(this);
    mainNotebook1->setObjectName("mainNotebook1");
    column->addWidget(mainNotebook1, 1);

    // The stack numbers pages in the order they are added, so this order must match the values of
    // CriticalTablePage.
    mainNotebook1->addWidget(tablePage("kfzbPage0", "kfzbPanel1", 25, "卡方检验临界值表",
                                       new CriticalTableView("kfzbStringGrid1", kfzbStringGrid1(), 64, 0, nullptr), 1));
    mainNotebook1->addWidget(tablePage("tzbPage1", "tzbPanel1", 34, "t检验临界值表",
                                       new CriticalTableView("tzbStringGrid1", tzbStringGrid1(), 75, 0, nullptr)));

    auto* fzbPageControl1 = new QTabWidget;
    fzbPageControl1->setObjectName("fzbPageControl1");
    auto* f05 = new CriticalTableView("fzbStringGrid1", fzbStringGrid1(), 64, 78, nullptr);
    auto* f01 = new CriticalTableView("fzbStringGrid2", fzbStringGrid2(), 64, 78, nullptr);
    f05->setWheelMovesCursor(true);
    f01->setWheelMovesCursor(true);
    fzbPageControl1->addTab(fTab("fzbTabSheet1", f05), "   α=0.05   ");
    fzbPageControl1->addTab(fTab("fzbTabSheet2", f01), "   α=0.01   ");
    fzbPageControl1->setCurrentIndex(0);
    mainNotebook1->addWidget(tablePage("fzbPage2", "fzbPanel1", 32, "F检验临界值表", fzbPageControl1));

    // The T tables of the rank tests, with the convention of reading them.
    auto* rankTabs = new QTabWidget;
    rankTabs->setObjectName("tjzbPageControl1");
    rankTabs->addTab(
        fTab("tjzbTabSheet1", new CriticalTableView("tjzbStringGrid1", signedRankTTable(), 120, 60, nullptr)),
        " 符号秩检验(配对/单样本) ");
    rankTabs->addTab(fTab("tjzbTabSheet2", new CriticalTableView("tjzbStringGrid2", rankSumTTable(), 105, 60, nullptr)),
                     " 秩和检验(两样本) ");
    auto* rankPage = new QWidget;
    auto* rankColumn = new QVBoxLayout(rankPage);
    rankColumn->setContentsMargins(0, 0, 0, 0);
    rankColumn->addWidget(rankTabs, 1);
    auto* convention = new QLabel(
        "表中为双侧α下T的界值范围(下界～上界)。T在范围之内，p>α；T等于界值或在范围之外，p≤α。"
        "符号秩检验的n为非零差值的个数；秩和检验的n1为较小样本的例数，T为其秩和。—：该α下无界值。",
        rankPage);
    convention->setObjectName("tjzbLabel1");
    convention->setWordWrap(true);
    rankColumn->addWidget(convention);
    mainNotebook1->addWidget(tablePage("tjzbPage3", "tjzbPanel1", 32, "秩和检验T界值表", rankPage));
    mainNotebook1->setCurrentIndex(static_cast<int>(page));

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName("StatusBar1");
    column->addWidget(statusBar);

    // Escape closes the window, as it closes the program's dialogs: the tables
    // are only looked at, so there is nothing to lose.
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // close() rather than hide(), so that Escape also deletes the window.
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // Indexed by page like the stack above: a new page needs an entry here, or the lookup runs
    // past the end.
    const QSize sizes[] = {{930, 768}, {710, 768}, {1024, 768}, {710, 768}};
    placeOnScreen(this, sizes[static_cast<int>(page)]);
}

void CriticalTablesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set at each show, so a title given before the window is shown is replaced.
    setWindowTitle("TallymereV2.1");
}

}  // namespace tallymere::ui
