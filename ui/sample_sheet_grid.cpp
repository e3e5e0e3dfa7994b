#include "ui/sample_sheet_grid.hpp"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include "base/numbers.hpp"
#include "stats/sample_sheet.hpp"
#include "ui/messages.hpp"
#include "sheetfile/sheet_file.hpp"
#include "ui/colours.hpp"
#include "ui/file_kit.hpp"
#include "ui/grid_undo.hpp"
#include "ui/page_kit.hpp"

namespace tallymere::ui {

namespace {

constexpr int kNameRow = 1;  // the variable names
constexpr int kFirstDataRow = 2;  // the first observation

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A pasted text is converted to UTF-8 and written a block of whole lines at a
// time, so that a clipboard of millions of characters needs no second and
// third copy of itself in memory: on a large paste, fresh memory costs more
// than the paste itself.
constexpr qsizetype kPasteBlock = 1 << 15;

// The end of the block of whole lines that starts at `start`: at least
// kPasteBlock characters on, just after a line break; a CR LF pair is never cut.
qsizetype pasteBlockEnd(const QString& text, qsizetype start) {
    const qsizetype n = text.size();
    qsizetype end = std::min(start + kPasteBlock, n);
    while (end < n) {
        const QChar last = text[end - 1];
        if (last == u'\n' || (last == u'\r' && text[end] != u'\n')) break;
        ++end;
    }
    return end;
}

// The one local file that a drag carries, or an empty name. Any file is
// taken: one that is not a data file is refused with the reason on the drop.
QString droppedDataFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return {};
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile()) return {};
    return url.toLocalFile();
}

}  // namespace

// ---- model -------------------------------------------------------------------------

SampleSheetModel::SampleSheetModel(TextGrid grid, QObject* parent) : TextGridModel(std::move(grid), parent) {}

QVariant SampleSheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int col = index.column(), row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return fromUtf8(grid().cell(col, row));
        case Qt::TextAlignmentRole: {
            const Qt::Alignment align =
                row == kNameRow ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignRight | Qt::AlignVCenter);
            return align.toInt();
        }
        case Qt::ForegroundRole: {
            long double value = 0;
            if (row >= kFirstDataRow && col >= 1 && readsAsNumber(grid().cell(col, row), &value) && value < 0)
                return negativeNumberColour(QApplication::palette());
            return {};
        }
        case Qt::BackgroundRole:
            if (row == kNameRow && col >= 1) return nameRowColour(QApplication::palette());
            return {};
        default: return {};
    }
}

QVariant SampleSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const bool across = orientation == Qt::Horizontal;
    switch (role) {
        case Qt::DisplayRole:
            if (section == 0) return fromUtf8(grid().cell(0, 0));  // the corner keeps its own text
            if (across) return QStringLiteral("C%1").arg(section);
            if (section == kNameRow) return QStringLiteral("变量名");
            return QString::number(section - 1);
        // The header cells of the current cell's column and row in the
        // button-face colour, with the button text on them; the others white.
        case Qt::BackgroundRole:
            if (section == (across ? crossCol_ : crossRow_)) return QApplication::palette().color(QPalette::Button);
            return pageColour(QApplication::palette());
        case Qt::ForegroundRole:
            if (section == (across ? crossCol_ : crossRow_)) return QApplication::palette().color(QPalette::ButtonText);
            return pageTextColour(QApplication::palette());
        case Qt::TextAlignmentRole: return Qt::Alignment(Qt::AlignCenter).toInt();
        default: return {};
    }
}

void SampleSheetModel::appendRows(int count) {
    if (count <= 0) return;
    const int first = grid().RowCount();
    beginInsertRows({}, first, first + count - 1);
    grid().setRowCount(first + count);
    endInsertRows();
}

void SampleSheetModel::appendColumns(int count) {
    if (count <= 0) return;
    const int first = grid().ColCount();
    beginInsertColumns({}, first, first + count - 1);
    grid().setColCount(first + count);
    endInsertColumns();
}

void SampleSheetModel::cellsChanged(const GridRect& rect) {
    const int right = std::min(rect.right, columnCount() - 1), bottom = std::min(rect.bottom, rowCount() - 1);
    if (rect.left > right || rect.top > bottom) return;
    emit dataChanged(index(rect.top, rect.left), index(bottom, right));
}

void SampleSheetModel::replaceGrid(TextGrid replacement) {
    beginResetModel();
    grid() = std::move(replacement);
    endResetModel();
}

void SampleSheetModel::allCellsChanged() { cellsChanged({0, 0, columnCount() - 1, rowCount() - 1}); }

void SampleSheetModel::emptyRowsFrom(int firstRow) {
    TextGrid& g = grid();
    for (int r = std::max(firstRow, 0); r < g.RowCount(); ++r) g.clearRow(r);
    allCellsChanged();
    if (firstRow <= 0) {  // the corner text may have gone
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        emit headerDataChanged(Qt::Vertical, 0, 0);
    }
}

void SampleSheetModel::moveColumn(int from, int to) {
    TextGrid& g = grid();
    if (from == to || from < 0 || to < 0 || from >= g.ColCount() || to >= g.ColCount()) return;
    g.moveCol(from, to);
    cellsChanged({std::min(from, to), 0, std::max(from, to), g.RowCount() - 1});
}

void SampleSheetModel::moveRow(int from, int to) {
    TextGrid& g = grid();
    if (from == to || from < 0 || to < 0 || from >= g.RowCount() || to >= g.RowCount()) return;
    g.moveRow(from, to);
    cellsChanged({0, std::min(from, to), g.ColCount() - 1, std::max(from, to)});
}

void SampleSheetModel::moveCrossHair(int col, int row) {
    const int oldCol = crossCol_, oldRow = crossRow_;
    crossCol_ = col;
    crossRow_ = row;
    const auto repaint = [this](Qt::Orientation orientation, int section, int count) {
        if (section >= 0 && section < count) emit headerDataChanged(orientation, section, section);
    };
    if (oldCol != col) {
        repaint(Qt::Horizontal, oldCol, columnCount());
        repaint(Qt::Horizontal, col, columnCount());
    }
    if (oldRow != row) {
        repaint(Qt::Vertical, oldRow, rowCount());
        repaint(Qt::Vertical, row, rowCount());
    }
}

// ---- headers -----------------------------------------------------------------------

SheetHeader::SheetHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setHighlightSections(false);  // the cross-hair marks the current cell instead
}

void SheetHeader::setFixedColumnWidth(int width) {
    fixedWidth_ = std::max(width, 16);
    updateGeometry();
    emit geometriesChanged();  // the table lays out its viewport again
}

QSize SheetHeader::sizeHint() const {
    // Down the left the width is the user's, and no row's text is measured:
    // a sheet has many thousands of rows.
    if (orientation() == Qt::Vertical) return {fixedWidth_, defaultSectionSize()};
    return QHeaderView::sizeHint();
}

void SheetHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid() || !model()) return;
    painter->save();
    const QVariant background = model()->headerData(logicalIndex, orientation(), Qt::BackgroundRole);
    painter->fillRect(rect, background.canConvert<QColor>() ? background.value<QColor>() : pageColour(palette()));
    painter->setPen(QColor(0xC0, 0xC0, 0xC0));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // Centred: the text, 2 pixels wider than it measures, starts at the middle less half its width.
    const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const int w = painter->fontMetrics().horizontalAdvance(text) + 2;
    const int x = (rect.left() + rect.right() - w) / 2;
    const QVariant foreground = model()->headerData(logicalIndex, orientation(), Qt::ForegroundRole);
    painter->setPen(foreground.canConvert<QColor>() ? foreground.value<QColor>() : pageTextColour(palette()));
    painter->drawText(QRect(x, rect.top(), w, rect.height()), Qt::AlignCenter, text);
    painter->restore();
}

bool SheetHeader::onRightEdge(const QMouseEvent* event) const {
    return orientation() == Qt::Vertical && event->position().x() >= width() - 4;
}

void SheetHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onRightEdge(event)) {
        draggingEdge_ = true;
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void SheetHeader::mouseMoveEvent(QMouseEvent* event) {
    if (draggingEdge_) {
        setFixedColumnWidth(static_cast<int>(event->position().x()));
        return;
    }
    QHeaderView::mouseMoveEvent(event);
    if (onRightEdge(event)) setCursor(Qt::SplitHCursor);
}

void SheetHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (draggingEdge_) {
        draggingEdge_ = false;
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void SheetHeader::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onRightEdge(event)) {
        // Fit the widest text down the left: "变量名" or the last row number.
        const QFontMetrics metrics(font());
        const int widest = std::max(metrics.horizontalAdvance(QStringLiteral("变量名")),
                                    metrics.horizontalAdvance(QString::number(std::max(count() - 2, 0))));
        setFixedColumnWidth(widest + 12);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// ---- view --------------------------------------------------------------------------

SampleSheetGrid::~SampleSheetGrid() {
    if (undo_) undo_->blockSignals(true);
}

SampleSheetGrid::SampleSheetGrid(int colCount, int rowCount, QWidget* parent)
    : QTableView(parent),
      model_(new SampleSheetModel(TextGrid(colCount, rowCount, 1, 1), this)),
      undo_(new GridUndoStack([this]() -> TextGrid& { return model_->grid(); },
                              [this](const GridRect& rect, bool resized) { showUndone(rect, resized); }, this)),
      left_(new SheetHeader(Qt::Vertical, this)),
      popup_(new QMenu(this)) {
    setObjectName("SGrid3");
    setFont(programFont(15));
    auto* top = new SheetHeader(Qt::Horizontal, this);
    setHorizontalHeader(top);
    setVerticalHeader(left_);
    setModel(model_);
    model_->setUndoStack(undo_);
    top->setDefaultSectionSize(64);
    left_->setDefaultSectionSize(24);
    left_->setMinimumSectionSize(8);
    // Row 0 and column 0 hold the header cells; the frozen headers show them.
    setRowHidden(0, true);
    setColumnHidden(0, true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new GridCellDelegate([this](bool) { enterPressed(); }, this));
    setWordWrap(false);
    setAcceptDrops(true);  // a data file dropped on the sheet opens

    // A dragged row or column takes its cells along; the headers keep their order.
    connect(top, &QHeaderView::sectionMoved, this,
            [this, top](int, int from, int to) { keepVisualOrder(top, from, to, true); });
    connect(left_, &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { keepVisualOrder(left_, from, to, false); });

    popup_->setObjectName("grid3Pop1");
    popup_->addAction(makeNamedAction(this, "aselall_grid3", "全选", &SampleSheetGrid::selectAllCells));
    popup_->addSeparator();
    cut_ = makeNamedAction(this, "acut_grid3", "剪切", &SampleSheetGrid::cutCells);
    copy_ = makeNamedAction(this, "acopy_grid3", "复制", &SampleSheetGrid::copyCells);
    paste_ = makeNamedAction(this, "apaste_grid3", "粘贴", &SampleSheetGrid::pasteCells);
    popup_->addActions({cut_, copy_, paste_});
    popup_->addSeparator();
    clean_ = makeNamedAction(this, "aclean_grid3", "清除", &SampleSheetGrid::cleanCells);
    popup_->addAction(clean_);
    popup_->addAction(makeNamedAction(this, "aclear_grid3", "清空", &SampleSheetGrid::clearCells));
    popup_->addSeparator();
    popup_->addAction(undo_->makeUndoAction(this));
    popup_->addAction(undo_->makeRedoAction(this));

    setCurrentCell(1, kFirstDataRow);
}


void SampleSheetGrid::showUndone(const GridRect& rect, bool resized) {
    if (!resized) {
        model_->cellsChanged(rect);
        if (rect.top == 0 && rect.left == 0) {  // the corner text may have changed
            emit model_->headerDataChanged(Qt::Horizontal, 0, 0);
            emit model_->headerDataChanged(Qt::Vertical, 0, 0);
        }
        return;
    }
    // The sheet changed size underneath the view: show it anew, headers
    // hidden again, the current cell at the changed block.
    model_->reload();
    setRowHidden(0, true);
    setColumnHidden(0, true);
    setCurrentCell(std::clamp(rect.left, 1, model_->columnCount() - 1),
                   std::clamp(rect.top, 1, model_->rowCount() - 1));
}

void SampleSheetGrid::keepVisualOrder(QHeaderView* header, int oldVisual, int newVisual, bool columns) {
    {
        const QSignalBlocker quiet(header);
        header->moveSection(newVisual, oldVisual);
    }
    header->viewport()->update();
    // Nothing moves into the header row or column.
    const int last = (columns ? model_->columnCount() : model_->rowCount()) - 1;
    const int to = std::clamp(newVisual, 1, std::max(last, 1));
    if (oldVisual < 1) return;
    // One undoable step; undo moves the row or column back.
    undo_->moveLine(columns ? "移动列" : "移动行", oldVisual, to, [this, columns](int from, int target) {
        if (columns) {
            model_->moveColumn(from, target);
        } else {
            model_->moveRow(from, target);
        }
    });
}

int SampleSheetGrid::currentCol() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? std::max(current.column(), 1) : 1;
}

int SampleSheetGrid::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? std::max(current.row(), 1) : 1;
}

void SampleSheetGrid::setCurrentCell(int col, int row) {
    const QModelIndex target = model_->index(row, col);
    if (!target.isValid()) return;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target);
    // The first data row or column comes into sight with the sheet's edge:
    // the names above it, or nothing hidden to its left.
    if (row <= kFirstDataRow) verticalScrollBar()->setValue(0);
    if (col <= 1) horizontalScrollBar()->setValue(0);
}

GridRect SampleSheetGrid::currentRange() const {
    const QModelIndex current = currentIndex();
    const QItemSelection selection = selectionModel()->selection();
    // The latest range that holds the current cell.
    for (auto range = selection.crbegin(); range != selection.crend(); ++range)
        if (range->contains(current)) return {range->left(), range->top(), range->right(), range->bottom()};
    return {current.column(), current.row(), current.column(), current.row()};
}

TextGrid& SampleSheetGrid::grid() {
    TextGrid& g = model_->grid();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return g;
    g.setFocus(current.column(), current.row());
    g.setSelection(currentRange());  // holds the focus, so the focus stays
    return g;
}

void SampleSheetGrid::commitPendingEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SampleSheetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    model_->moveCrossHair(current.column(), current.row());
}

void SampleSheetGrid::enterPressed() {
    const int col = currentCol(), row = currentRow();
    if (row >= model_->rowCount() - 1) model_->appendRows(1);  // moving down from the last row adds one
    setCurrentCell(col, row + 1);
}

void SampleSheetGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (leaveGridByCtrlTab(this, event)) return;
    const int lastCol = model_->columnCount() - 1, lastRow = model_->rowCount() - 1;
    const int col = currentCol(), row = currentRow();
    if (key == Qt::Key_Delete) return clean_->trigger();
    if (ctrl && key == Qt::Key_V) return paste_->trigger();
    if (ctrl && key == Qt::Key_X) return cut_->trigger();
    if (ctrl && key == Qt::Key_C) return copyCells();  // the grid's own copy of the selection
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return enterPressed();
    if (ctrl) {
        // Jumps to the edges of the data: first data cell, last cell, and
        // along the current row or column. Ctrl+Down, Ctrl+Right and Ctrl+End
        // end on the last row or column itself, so they never grow the sheet.
        switch (key) {
            case Qt::Key_Home: return setCurrentCell(1, kFirstDataRow);
            case Qt::Key_End: return setCurrentCell(lastCol, lastRow);
            case Qt::Key_Up: return setCurrentCell(col, kFirstDataRow);
            case Qt::Key_Down: return setCurrentCell(col, lastRow);
            case Qt::Key_Left: return setCurrentCell(1, row);
            case Qt::Key_Right: return setCurrentCell(lastCol, row);
            default: break;
        }
    }
    // Down from the last row and Right from the last column grow the sheet;
    // the view's own move then steps into the new row or column.
    if (key == Qt::Key_Down && row == lastRow) model_->appendRows(1);
    if (key == Qt::Key_Right && col == lastCol) model_->appendColumns(1);
    QTableView::keyPressEvent(event);
}

void SampleSheetGrid::contextMenuEvent(QContextMenuEvent* event) { popup_->exec(event->globalPos()); }

void SampleSheetGrid::selectAllCells() {
    commitPendingEdit();
    const QItemSelection all(model_->index(1, 1), model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
    selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);  // the current cell stays
}

void SampleSheetGrid::cutCells() {
    copy_->trigger();
    clean_->trigger();
}

void SampleSheetGrid::copyCells() { StringGridCopyToClipboard(this); }

void SampleSheetGrid::pasteCells() {
    PasteRule rule = PasteRule::Text;
    const QString text = clipboardText(&rule);
    const int leftOut = pasteText(text, true, rule);
    if (leftOut > 0) showStatusMessage(this, QStringLiteral("粘贴的数据超出最后一列，有%1列未粘贴。").arg(leftOut));
}

int SampleSheetGrid::pasteText(const QString& text, bool growRows, PasteRule rule) {
    TextGrid& g = grid();
    const int col = g.Col(), top = g.Row(), rowsBefore = g.RowCount();
    const int room = g.ColCount() - col;  // columns from the current one to the last
    // The pasted rows are gathered first and then moved into the sheet in one
    // exchange, the cells they replace going to the undo stack: nothing is
    // copied twice. A paste beyond the sheet's limits is refused whole, before
    // any cell changes: the text is checked as it is gathered, to its end
    // even where its lines fall beyond the sheet. UTF-8 takes at least a
    // byte per UTF-16 unit, so a text that long is refused without
    // converting it.
    TextGrid::CellRows cells;
    std::vector<int> reached;  // per row, the cells its fields reach
    int width = 0, leftOut = 0;
    const bool withinLimits = runGuarded(this, [&] {
        SheetInputCheck check(rule);
        check.checkLeastBytes(static_cast<std::size_t>(text.size()));
        std::size_t bytes = 0, kept = 0;
        std::string_view field;
        std::string quoted;
        for (qsizetype start = 0, end = 0; start < text.size(); start = end) {
            end = pasteBlockEnd(text, start);
            const QByteArray utf8 = QStringView(text).sliced(start, end - start).toUtf8();
            const std::string_view block(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            bytes += block.size();
            check.checkLeastBytes(bytes);
            for (const std::string_view line : pasteLines(block)) {
                check.startLine();
                const bool gathered = growRows || top + static_cast<int>(cells.size()) < rowsBefore;
                std::vector<std::string> row;
                // Each row is gathered as the sheet's row will hold it, with
                // room for the cells left of the paste (they join it as it
                // moves in); most lines are as long as the one before.
                if (gathered) {
                    row.reserve(static_cast<std::size_t>(col) + kept);
                    row.resize(static_cast<std::size_t>(col));
                }
                int fields = 0;
                for (PasteFieldCursor cursor(line, rule); cursor.next(field, quoted);) {
                    check.addField(field);
                    if (gathered && ++fields <= room) row.emplace_back(field);
                }
                if (!gathered) continue;
                const int filled = static_cast<int>(row.size()) - col;
                leftOut = std::max(leftOut, fields - room);
                kept = static_cast<std::size_t>(filled);
                width = std::max(width, filled);
                reached.push_back(filled);
                cells.push_back(std::move(row));
            }
        }
    });
    if (!withinLimits) return 0;
    commitPendingEdit();
    if (width == 0) return leftOut;  // no field: nothing changes
    const int bottom = top + static_cast<int>(cells.size()) - 1;
    if (bottom >= g.RowCount()) model_->appendRows(bottom + 1 - g.RowCount());
    // Cells of the block that no field reaches keep their text.
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (int c = reached[i]; c < width; ++c) cells[i].push_back(g.cell(col + c, top + static_cast<int>(i)));
    const GridRect rect{col, top, col + width - 1, bottom};
    undo_->putCells("粘贴", rect, std::move(cells), rowsBefore);
    g.setFocus(col, top);
    model_->cellsChanged(rect);
    return leftOut;
}

void SampleSheetGrid::cleanCells() { StringGridDelSelectText(this); }

void SampleSheetGrid::clearCells() {
    commitPendingEdit();
    emptyCells("清空", {0, kNameRow, model_->columnCount() - 1, model_->rowCount() - 1});
}

void SampleSheetGrid::emptyWholeSheet() {
    commitPendingEdit();
    emptyCells("清除", {0, 0, model_->columnCount() - 1, model_->rowCount() - 1});
}

void SampleSheetGrid::emptyCells(const QString& text, const GridRect& rect) {
    undo_->emptyCells(text, rect);
    showUndone(rect, false);
}

// ---- kit operations ------------------------------------------------------------------

QString StringGridSelectText(SampleSheetGrid* sheet) {
    sheet->commitPendingEdit();
    return fromUtf8(tallymere::StringGridSelectText(sheet->grid()));
}

void StringGridCopyToClipboard(SampleSheetGrid* sheet) { setClipboardBlock(StringGridSelectText(sheet)); }

void StringGridPasteFromClipboard(SampleSheetGrid* sheet) {
    PasteRule rule = PasteRule::Text;
    const QString text = clipboardText(&rule);
    sheet->pasteText(text, false, rule);
}

void StringGridDelSelectText(SampleSheetGrid* sheet) {
    sheet->commitPendingEdit();
    sheet->emptyCells("清除", sheet->grid().selection());
}

}  // namespace tallymere::ui

namespace tallymere::ui {

void SampleSheetGrid::replaceSheet(TextGrid sheet) {
    commitPendingEdit();
    // A new undo history: the steps of the old sheet (and the texts they
    // hold) go, and no undo brings the old data back under the new file.
    undo_->clear();
    std::swap(model_->grid(), sheet);
    model_->reload();
    // The header cells are shown by the frozen headers, never as cells.
    setRowHidden(0, true);
    setColumnHidden(0, true);
    setCurrentCell(1, kFirstDataRow);
}

void SampleSheetGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedDataFile(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void SampleSheetGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedDataFile(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void SampleSheetGrid::dropEvent(QDropEvent* event) {
    const QString file = droppedDataFile(event->mimeData());
    if (file.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    // Said at once, before any question about the sheet's unsaved changes.
    if (!sheetfile::fileKindOf(localPath(file)))
        return showError(
            this, "无法打开数据文件：" + QDir::toNativeSeparators(file) + "\n只能打开.csv、.tsv、.txt和.xlsx文件。");
    emit fileDropped(file);
}

}  // namespace tallymere::ui
