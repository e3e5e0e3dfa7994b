/*
 * Shows a TextGrid as an editable table whose header cells are ordinary cells of the same grid.
 * The model owns the text, while the view holds the focus, selection and line sizes the user sees.
 * A command therefore fetches the text grid through StringGrid::grid(), which first brings pending
 * typing, focus and selection into it, and ends in showGrid(), which resets the model and restores
 * the view from the grid. Changes to cells go through the undo stack, be they typed text,
 * whole-grid edits or moved lines. The functions at the end join this to the clipboard and mark
 * copied blocks so that a later paste recognises them.
 */
#include "ui/string_grid.hpp"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include "base/numbers.hpp"
#include "ui/colours.hpp"
#include "ui/frozen_headers.hpp"
#include "ui/grid_undo.hpp"
#include "ui/page_kit.hpp"

namespace tallymere::ui {

// ---- model -------------------------------------------------------------------------

TextGridModel::TextGridModel(TextGrid grid, QObject* parent) : QAbstractTableModel(parent), grid_(std::move(grid)) {}

// A full reset, because the number of rows and columns may have changed along with the text. The
// view loses its current cell, selection and line sizes by it, so StringGrid calls this only from
// showGrid(), which puts them back.
void TextGridModel::reload() {
    beginResetModel();
    endResetModel();
}

int TextGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.RowCount(); }
int TextGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.ColCount(); }

// With one fixed row and one fixed column, row 0 and column 0 are fixed and the first data cell is
// row 1, column 1.
bool TextGridModel::fixed(const QModelIndex& index) const {
    return index.row() < grid_.FixedRows() || index.column() < grid_.FixedCols();
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The text grid takes the column first, while Qt's index() takes the row first; the calls in
    // this class depend on keeping the two orders apart.
    const std::string& text = grid_.cell(index.column(), index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        case Qt::TextAlignmentRole: {
            if (!fixed(index)) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            const bool corner = index.row() == 0 && index.column() == 0;
            // An empty value leaves the corner at the view's default alignment.
            if (corner && !centreCorner_) return {};
            return QVariant::fromValue(Qt::AlignCenter);
        }
        case Qt::ForegroundRole: {
            // The value is looked at only after the text has read as a number. A header text such
            // as -5 keeps the normal colour, since fixed cells are ruled out first.
            long double value = 0;
            if (!fixed(index) && readsAsNumber(text, &value) && value < 0)
                return negativeNumberColour(QApplication::palette());
            return pageTextColour(QApplication::palette());
        }
        case Qt::BackgroundRole:
            // With one fixed row and column and the current cell at column 2, row 3, this colours
            // the header cells at column 2, row 0 and at column 0, row 3.
            if (headerHighlight_.isValid() && fixed(index) &&
                (index.column() == currentCol_ || index.row() == currentRow_))
                return headerHighlight_;
            return pageColour(QApplication::palette());
        default: return {};
    }
}

void TextGridModel::setHeaderHighlight(const QColor& colour) {
    headerHighlight_ = colour;
    repaintHeaders(currentCol_, currentRow_);
}

void TextGridModel::setCurrentCell(int col, int row) {
    if (col == currentCol_ && row == currentRow_) return;
    // The new position is stored before any repaint, because data() compares against these
    // members: the old headers lose their colour only if they no longer match. It is stored even
    // while the highlight is off, so that switching it on later finds the right cell.
    const int oldCol = currentCol_, oldRow = currentRow_;
    currentCol_ = col;
    currentRow_ = row;
    if (!headerHighlight_.isValid()) return;
    repaintHeaders(oldCol, oldRow);
    repaintHeaders(col, row);
}

// The fixed cells of one column (header rows) and of one row (header columns).
void TextGridModel::repaintHeaders(int col, int row) {
    // The limits matter because the grid can have fewer lines than its fixed count, and the
    // position passed in can be -1 (no current cell yet) or lie beyond a grid that has shrunk
    // since.
    const int fixedRows = std::min(grid_.FixedRows(), grid_.RowCount());
    const int fixedCols = std::min(grid_.FixedCols(), grid_.ColCount());
    if (col >= 0 && col < grid_.ColCount() && fixedRows > 0)
        emit dataChanged(index(0, col), index(fixedRows - 1, col), {Qt::BackgroundRole});
    if (row >= 0 && row < grid_.RowCount() && fixedCols > 0)
        emit dataChanged(index(row, 0), index(row, fixedCols - 1), {Qt::BackgroundRole});
}

bool TextGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || fixed(index)) return false;
    const int col = index.column(), row = index.row();
    std::string text = value.toString().toStdString();
    if (text == grid_.cell(col, row)) return true;  // an edit that changed nothing is no step
    // The text is moved into the cell, so this function is good for one call only.
    const auto write = [&](TextGrid& g) { g.setCell(col, row, std::move(text)); };
    if (undo_) {
        undo_->editCells("输入", {col, row, col, row}, write);
    } else {
        write(grid_);
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || fixed(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// ---- editor ------------------------------------------------------------------------

GridCellDelegate::GridCellDelegate(std::function<void(bool ctrl)> onEnter, QObject* parent)
    : QStyledItemDelegate(parent), onEnter_(std::move(onEnter)) {}

bool GridCellDelegate::eventFilter(QObject* editor, QEvent* event) {
    // Enter is taken before the base class sees it. The text must be committed while the editor
    // still exists, and onEnter_ must come last because it moves the current cell. Returning true
    // keeps the same key press from being handled a second time.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* widget = qobject_cast<QWidget*>(editor);
            emit commitData(widget);
            emit closeEditor(widget, QAbstractItemDelegate::NoHint);
            onEnter_(key->modifiers() & Qt::ControlModifier);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

// ---- view --------------------------------------------------------------------------

StringGrid::StringGrid(const char* name, TextGrid grid, const char* menuName, const char* const itemNames[6],
                       QWidget* parent)
    : QTableView(parent),
      model_(new TextGridModel(std::move(grid), this)),
      undo_(new GridUndoStack([this]() -> TextGrid& { return model_->grid(); },
                              [this](const GridRect&, bool) { showGrid(); }, this)),
      popup_(new QMenu(this)) {
    setObjectName(name);
    setModel(model_);
    // From here on setData() records typed text as undo steps; without a stack it would write
    // straight into the grid.
    model_->setUndoStack(undo_);
    // This has to follow setModel(), which creates the selection model; a later setModel() would
    // bring a new one without this connection.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { model_->setCurrentCell(current.column(), current.row()); });
    setItemDelegate(new GridCellDelegate([this](bool ctrl) { enterPressed(ctrl); }, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(80);
    verticalHeader()->setDefaultSectionSize(26);
    // Fixed keeps the header from resizing rows by itself or for the user, but setRowHeight()
    // still works, and showGrid() and moveSize() rely on that.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The text grid holds its selection as a single rectangle, so the view must not offer
    // scattered cells.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setFont(programFont(15));

    popup_->setObjectName(menuName);
    auto item = [this](const char* itemName, const QString& caption, void (StringGrid::*slot)()) {
        QAction* a = popup_->addAction(caption);
        a->setObjectName(itemName);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item(itemNames[0], "全选", &StringGrid::selectAllCells);
    popup_->addSeparator();
    // Cut, paste and clean are kept as members because keyPressEvent() triggers these same
    // actions, so a key and its menu item share one enabled state.
    cutAction_ = item(itemNames[1], "剪切", &StringGrid::cutCells);
    item(itemNames[2], "复制", &StringGrid::copyCells);
    pasteAction_ = item(itemNames[3], "粘贴", &StringGrid::pasteCells);
    popup_->addSeparator();
    cleanAction_ = item(itemNames[4], "清除", &StringGrid::cleanCells);
    item(itemNames[5], "清空", &StringGrid::clearCells);
    popup_->addSeparator();
    popup_->addAction(undo_->makeUndoAction(this));
    popup_->addAction(undo_->makeRedoAction(this));
    showGrid();
}

// Carries the view's state over to the text grid. The selection becomes the smallest rectangle
// around all selected cells: columns 2 and 4 with rows 1 and 3 give left 2, right 4, top 1, bottom
// 3. With nothing selected only the focus is carried over.
void StringGrid::readViewIntoGrid() {
    TextGrid& g = model_->grid();
    const QModelIndex current = currentIndex();
    if (current.isValid()) g.setFocus(current.column(), current.row());
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    GridRect r{selected.first().column(), selected.first().row(), selected.first().column(), selected.first().row()};
    for (const QModelIndex& i : selected) {
        r.left = std::min(r.left, i.column());
        r.right = std::max(r.right, i.column());
        r.top = std::min(r.top, i.row());
        r.bottom = std::max(r.bottom, i.row());
    }
    // The focus is noted before setSelection() and set again after it, and the selection is then
    // set once more, so that neither call undoes what the other stored. A focus outside the
    // rectangle is not restored.
    const int col = g.Col(), row = g.Row();
    g.setSelection(r);
    if (col >= r.left && col <= r.right && row >= r.top && row <= r.bottom) {
        // keep the focused cell where the user left it inside the selection
        const GridRect keep = g.selection();
        g.setFocus(col, row);
        g.setSelection(keep);
    }
}

void StringGrid::commitPendingEdit() {
    // In the editing state indexWidget() gives the open editor of the current cell. Committing
    // runs through the delegate into setData(), so the typed text becomes an undo step of its own,
    // ahead of whatever command asked for the grid.
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Not a plain getter: it can add an undo step, and it overwrites the text grid's focus and
// selection with the view's. After changing those in the text grid, call showGrid() before calling
// this again, or the change is lost. Code that must not disturb them uses model_->grid().
TextGrid& StringGrid::grid() {
    // A cell still being typed in counts: the flat compute and clear buttons
    // never take the focus, so the editor would otherwise keep the text.
    commitPendingEdit();
    readViewIntoGrid();
    return model_->grid();
}

void StringGrid::showGrid() {
    // A reload forgets column widths and row heights; keep those of the
    // columns and rows that remain. (The view still has the old ones: the
    // grid may have changed already.)
    std::vector<int> widths, heights;
    for (int c = 0; c < horizontalHeader()->count(); ++c) widths.push_back(columnWidth(c));
    for (int r = 0; r < verticalHeader()->count(); ++r) heights.push_back(rowHeight(r));
    model_->reload();
    // Only lines present both before and after are restored: going from 5 columns to 3 restores
    // columns 0 to 2, and going from 3 to 5 leaves the two new ones at the default width.
    for (int c = 0; c < std::min<int>(static_cast<int>(widths.size()), model_->columnCount()); ++c)
        setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    for (int r = 0; r < std::min<int>(static_cast<int>(heights.size()), model_->rowCount()); ++r)
        if (heights[static_cast<std::size_t>(r)] != verticalHeader()->defaultSectionSize())
            setRowHeight(r, heights[static_cast<std::size_t>(r)]);
    const TextGrid& g = model_->grid();
    // A grid without data cells has nothing that could be current or selected.
    if (g.RowCount() <= g.FixedRows() || g.ColCount() <= g.FixedCols()) return;
    const GridRect s = g.selection();
    // The current cell goes first because setting it also selects just that cell; the full
    // rectangle then replaces that selection. In the other order a selected block would shrink to
    // one cell.
    setCurrentIndex(model_->index(g.Row(), g.Col()));
    selectionModel()->select(QItemSelection(model_->index(s.top, s.left), model_->index(s.bottom, s.right)),
                             QItemSelectionModel::ClearAndSelect);
}

void StringGrid::enterPressed(bool ctrl) {
    TextGrid& g = grid();
    // Ctrl counts only on grids that switched it on with setCtrlEnterStep(); elsewhere Ctrl+Enter
    // acts like Enter. A true result means that the compute button is to be clicked.
    const bool compute = moveOnEnter(g, ctrl && ctrlEnterStep_);
    // The new position must be in the view before the click, since a handler that calls grid()
    // reads the view's position back into the text grid.
    showGrid();
    if (compute && computeButton_) computeButton_->click();
}

void StringGrid::selectAllCells() {
    grid().selectAll();
    showGrid();
}

void StringGrid::cutCells() {
    // The copy has to come first, as cleaning empties the very cells it reads.
    copyCells();
    cleanCells();
}

void StringGrid::copyCells() { StringGridCopyToClipboard(this); }
void StringGrid::pasteCells() { StringGridPasteFromClipboard(this); }
void StringGrid::cleanCells() { StringGridDelSelectText(this); }

void StringGrid::clearCells() {
    editAll("清空", [](TextGrid& g) { g.clearData(); });
}

void StringGrid::editAll(const QString& text, const std::function<void(TextGrid&)>& change,
                         std::function<void()> controlsBefore,
                         const std::function<std::function<void()>()>& controlsAfter) {
    grid();  // a pending edit and the view's focus and selection first
    undo_->editWhole(text, change, std::move(controlsBefore), controlsAfter);
    showGrid();
}

void StringGrid::freezeHeaders(int rows, int cols,
                               const std::function<QAbstractItemDelegate*(QTableView*)>& makeDelegate) {
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    frozen_ = new FrozenHeaders(this, rows, cols, makeDelegate);
}

void StringGrid::allowResizeAndMove() {
    // Strips made earlier are kept, so a page that wants its own strip delegates calls
    // freezeHeaders() before this; otherwise they are made from the grid's fixed counts with
    // default delegates.
    if (!frozen_) freezeHeaders(model_->grid().FixedRows(), model_->grid().FixedCols());
    frozen_->enableGestures([this](Qt::Orientation orientation, int from, int to) { moveLine(orientation, from, to); });
    linesMove_ = true;
}

void StringGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    // The base class counts a cell as visible even when a frozen strip covers it, so the strips
    // get a chance to bring it clear. No strips exist during construction or on grids that never
    // freeze their headers.
    if (frozen_) frozen_->keepClear(index);
}

void StringGrid::moveLine(Qt::Orientation orientation, int from, int to) {
    const bool across = orientation == Qt::Horizontal;
    TextGrid& g = grid();
    const int first = across ? g.FixedCols() : g.FixedRows(), count = across ? g.ColCount() : g.RowCount();
    // Moves onto or out of the header and past the end are dropped silently. With one fixed column
    // and 6 columns, places 1 to 5 are allowed, so moving column 1 to the left does nothing; the
    // arrow keys rely on this at the edges.
    if (from == to || std::min(from, to) < first || std::max(from, to) >= count) return;
    // Totals are the sums of the lines before them and stay last.
    const auto totals = [&](int line) { return (across ? g.cell(line, 0) : g.cell(0, line)) == "合计"; };
    // The target is checked too, because moving a line onto the totals' place would push the
    // totals away from it.
    if (totals(from) || totals(to)) {
        showStatusMessage(this, "合计行和合计列不能移动。");
        return;
    }
    // The line numbers come in as arguments instead of being captured, so the same function can
    // move a line either way. It works on model_->grid(), because grid() would commit an edit and
    // read the view's focus in the middle of the step.
    undo_->moveLine(across ? "移动列" : "移动行", from, to, [this, across](int f, int t) {
        TextGrid& cells = model_->grid();
        if (across) {
            cells.moveCol(f, t, cells.FixedRows());
            cells.setFocus(t, cells.Row());
        } else {
            cells.moveRow(f, t, cells.FixedCols());
            cells.setFocus(cells.Col(), t);
        }
        // Sizes live in the view alone, so they are moved separately from the cells; showGrid()
        // then carries the moved sizes across its reload.
        moveSize(across ? Qt::Horizontal : Qt::Vertical, f, t);
        showGrid();
    });
}

// The width (height) of a moved column (row) goes with it.
void StringGrid::moveSize(Qt::Orientation orientation, int from, int to) {
    const bool across = orientation == Qt::Horizontal;
    const auto size = [&](int i) { return across ? columnWidth(i) : rowHeight(i); };
    const auto setSize = [&](int i, int s) { across ? setColumnWidth(i, s) : setRowHeight(i, s); };
    // The lines between shift one place towards the gap and the moved size goes in at the end.
    // With widths 80, 50, 60, 70 in columns 1 to 4, a move from 1 to 3 gives 50, 60, 80, 70.
    const int moving = size(from), step = from < to ? 1 : -1;
    for (int i = from; i != to; i += step) setSize(i, size(i + step));
    setSize(to, moving);
}

// Ctrl+Shift and an arrow on a grid whose lines move: the current column
// moves one place left or right, the current row one place up or down, as a
// drag of its header cell would. Returns whether the key was one of them.
bool StringGrid::moveLineByKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    // Testing under the mask lets other modifiers, such as the keypad one, be present as well.
    if (!linesMove_ || (event->modifiers() & both) != both) return false;
    const TextGrid& g = grid();
    switch (event->key()) {
        // The key counts as handled even when moveLine() refuses the move, so that at an edge it
        // does not fall through to the table view and extend the selection.
        case Qt::Key_Left: moveLine(Qt::Horizontal, g.Col(), g.Col() - 1); return true;
        case Qt::Key_Right: moveLine(Qt::Horizontal, g.Col(), g.Col() + 1); return true;
        case Qt::Key_Up: moveLine(Qt::Vertical, g.Row(), g.Row() - 1); return true;
        case Qt::Key_Down: moveLine(Qt::Vertical, g.Row(), g.Row() + 1); return true;
        default: return false;
    }
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    // These come before the base class, which would use Tab and the arrows to move between cells.
    if (leaveGridByCtrlTab(this, event) || moveLineByKey(event)) return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: enterPressed(ctrl); return;
        case Qt::Key_Delete: cleanAction_->trigger(); return;
        case Qt::Key_V:
            if (ctrl) return pasteAction_->trigger();
            break;
        case Qt::Key_X:
            if (ctrl) return cutAction_->trigger();
            break;
        // The base view's own Ctrl+C would copy just the current cell. Without Ctrl, the letters
        // C, V and X go on to the base class and start an edit like any other character.
        case Qt::Key_C:
            if (ctrl) return copyCells();  // the grid's own copy of the selection
            break;
        default: break;
    }
    QTableView::keyPressEvent(event);
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event) { popup_->exec(event->globalPos()); }

bool leaveGridByCtrlTab(QWidget* grid, const QKeyEvent* event) {
    const int key = event->key();
    // Shift+Tab normally arrives as Key_Backtab, but Key_Tab with Shift held is accepted as going
    // back too.
    if (!(event->modifiers() & Qt::ControlModifier) || (key != Qt::Key_Tab && key != Qt::Key_Backtab)) return false;
    const bool back = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    const auto step = [back](QWidget* w) { return back ? w->previousInFocusChain() : w->nextInFocusChain(); };
    // The focus chain is a ring, so the walk ends on coming back to the grid. If no other control
    // qualifies, the focus stays where it is, and the key still counts as handled.
    for (QWidget* w = step(grid); w && w != grid; w = step(w)) {
        // The next control that Tab would reach, outside the grid and its editor.
        if (grid->isAncestorOf(w) || w->window() != grid->window()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
        w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        break;
    }
    return true;
}

// ---- kit operations ------------------------------------------------------------------

QString StringGridSelectText(StringGrid* grid) {
    // The qualified name picks the function of the outer namespace that works on a TextGrid. Going
    // through grid() makes the copy include text still being typed.
    const std::string text = tallymere::StringGridSelectText(grid->grid());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {
// Marks clipboard text as a block copied from one of our grids.
constexpr char kGridBlockFormat[] = "application/x-tallymere-grid-block";
}  // namespace

void setClipboardBlock(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    // The marker carries no data because clipboardText() tests only whether the format is present.
    // The clipboard takes ownership of the object in the next call, so it is not deleted here.
    mime->setData(kGridBlockFormat, QByteArray());
    QApplication::clipboard()->setMimeData(mime);
}

QString clipboardText(PasteRule* rule) {
    // The clipboard may offer no data at all; the result is then the Text rule and an empty
    // string, which the paste treats as nothing to do.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    *rule = mime && mime->hasFormat(kGridBlockFormat) ? PasteRule::Block : PasteRule::Text;
    return mime ? mime->text() : QString();
}

void StringGridCopyToClipboard(StringGrid* grid) { setClipboardBlock(StringGridSelectText(grid)); }

void StringGridPasteFromClipboard(StringGrid* grid) {
    PasteRule rule = PasteRule::Text;
    const std::string text = clipboardText(&rule).toStdString();
    if (text.empty()) return;  // nothing to paste, no step
    // A handler takes over the whole paste: this path neither calls grid() nor editAll(), so
    // committing an open edit, recording an undo step and showing the result are left to it.
    if (grid->pasteHandler()) return grid->pasteHandler()(text, rule);
    grid->editAll("粘贴", [&](TextGrid& g) { tallymere::StringGridPasteText(g, text, rule); });
}

void StringGridDelSelectText(StringGrid* grid) {
    grid->editAll("清除", [](TextGrid& g) { tallymere::StringGridDelSelectText(g); });
}

}  // namespace tallymere::ui
