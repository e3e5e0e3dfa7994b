#pragma once
// The sample data sheet SGrid3: a spreadsheet of sample columns C1, C2, …
// over the engine's text grid, which the t and F tests read. Row 0 and
// column 0 of the grid are its fixed header cells; the view shows them as
// frozen headers whose texts are drawn ("C1"…, "变量名", row numbers), so
// they stay in sight while the sheet scrolls. Row 1 holds the variable
// names, rows from 2 on the observations. The view creates no widget or item
// per cell: a sheet of a million cells costs its strings and nothing more.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include "stats/text_grid.hpp"
#include "ui/string_grid.hpp"

class QAction;
class QMenu;

namespace tallymere::ui {

class GridUndoStack;

// The sheet's model: the grid kit's model with the sheet's looks (grey name
// row, red negative observations), its drawn header texts and cross-hair,
// and changes that grow the sheet or touch many cells announced as such
// (never as a reset, which would forget the user's row heights, column
// widths and selection).
class SampleSheetModel : public TextGridModel {
    Q_OBJECT
public:
    SampleSheetModel(TextGrid grid, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;
    // The drawn header texts: "C" and the column number above the sample
    // columns, "变量名" and the data row numbers down the left.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds empty rows (columns) at the end of the sheet.
    void appendRows(int count);
    void appendColumns(int count);
    // Tells the views that the cells of a rectangle changed.
    void cellsChanged(const GridRect& rect);
    // Tells the views that any cell may have changed.
    void allCellsChanged();
    // Empties every cell of the rows from firstRow to the last, in all
    // columns, the header column included.
    void emptyRowsFrom(int firstRow);
    // Replaces the whole grid (a file opened); views start afresh.
    void replaceGrid(TextGrid grid);
    // Moves the contents of a whole column (row) to another position; the
    // columns (rows) between shift by one. Headers stay where they are.
    void moveColumn(int from, int to);
    void moveRow(int from, int to);

    // The header cells of the current cell's column and row take the
    // button-face colour: a cross-hair that follows the current cell.
    void moveCrossHair(int col, int row);

private:
    int crossCol_ = -1, crossRow_ = -1;
};

// A frozen header of the sheet. Every section is drawn anew: its
// background (white, or the cross-hair colour) and its text centred. The
// header down the left (the fixed column) can be widened or narrowed by
// dragging its right edge, and a double click there fits it to its texts.
class SheetHeader : public QHeaderView {
    Q_OBJECT
public:
    SheetHeader(Qt::Orientation orientation, QWidget* parent);
    // The width of the header down the left.
    int fixedColumnWidth() const { return fixedWidth_; }
    void setFixedColumnWidth(int width);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool onRightEdge(const QMouseEvent* event) const;
    int fixedWidth_ = 64;
    bool draggingEdge_ = false;
};

// The sheet view SGrid3 with its editing actions and their context menu
// grid3Pop1. Several rectangular ranges can be selected; the editing
// commands (copy, cut, clear) act on the current range: the range that
// holds the current cell (the one last selected), or the current cell
// alone. Other selected ranges stay as they are, so no cell is ever emptied
// that the command did not show it would act on.
class SampleSheetGrid : public QTableView {
    Q_OBJECT
public:
    // A sheet of colCount columns and rowCount rows, headers included.
    SampleSheetGrid(int colCount, int rowCount, QWidget* parent);
    // The undo stack, a child, is emptied as the grid goes: its signals are
    // silenced first, so that nobody listening asks a grid that is half gone.
    ~SampleSheetGrid() override;

    SampleSheetModel* sheetModel() const { return model_; }
    // The text grid with the view's current cell and current range in it.
    TextGrid& grid();
    // The grid's cells as they stand (the view's focus not read in).
    const TextGrid& cells() const { return model_->grid(); }
    // The context menu grid3Pop1.
    QMenu* popupMenu() const { return popup_; }
    // The sheet's undo stack: typing, pasting, cutting and emptying cells are
    // its steps. Opening a file into the sheet starts it anew.
    GridUndoStack* undoStack() const { return undo_; }

    // The current cell: column and row of the grid.
    int currentCol() const;
    int currentRow() const;
    // Makes (col, row) the current cell, selects it alone and shows it; in
    // the first data row the name row shows above it.
    void setCurrentCell(int col, int row);
    // The range the editing commands act on (see the class comment).
    GridRect currentRange() const;
    // Writes a cell that is being edited into the grid and ends the edit.
    void commitPendingEdit();

    // Enter: down one row; from the last row the sheet grows by a row first.
    void enterPressed();

    // "全选" (aselall_grid3): selects column 1, row 1 to the last column and row.
    void selectAllCells();
    // "剪切" (acut_grid3): "复制", then "清除", by their actions.
    void cutCells();
    // "复制" (acopy_grid3): the current range to the clipboard as block text.
    void copyCells();
    // "粘贴" (apaste_grid3): grows the rows to fit the clipboard's lines, then
    // pastes from the current cell.
    void pasteCells();
    // Writes a pasted text from the current cell on, as one undoable step.
    // With growRows the sheet first gains the rows that the text's lines need
    // (never columns); without, lines beyond the sheet are dropped. Fields
    // beyond the last column are dropped; the number of columns left out is
    // returned (0 when the text fitted). The rule says how lines are cut into
    // fields (Block for our own grids' block text).
    int pasteText(const QString& text, bool growRows, PasteRule rule = PasteRule::Text);
    // "清除" (aclean_grid3): empties the current range.
    void cleanCells();
    // "清空" (aclear_grid3): empties rows 1 to the last in every column.
    void clearCells();
    // Empties every cell of the sheet, the header cells included, as one
    // undoable step.
    void emptyWholeSheet();
    // Empties the cells of rect as one undoable step.
    void emptyCells(const QString& text, const GridRect& rect);
    // Opening a data file: the sheet becomes `sheet` and its undo history
    // starts anew (empty and clean); the current cell is C1, data row 1.
    void replaceSheet(TextGrid sheet);

signals:
    // A data file (.csv, .tsv, .txt, .xlsx) was dropped on the sheet.
    void fileDropped(const QString& file);

protected:
    // The sheet's keys (SGrid3KeyDown); everything else is the view's own.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void keepVisualOrder(QHeaderView* header, int oldVisual, int newVisual, bool columns);
    // Shows what an undo or redo changed.
    void showUndone(const GridRect& rect, bool resized);
    SampleSheetModel* model_;
    GridUndoStack* undo_;
    SheetHeader* left_;
    QMenu* popup_;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* clean_ = nullptr;
};

// The grid kit's clipboard operations on the sheet.
QString StringGridSelectText(SampleSheetGrid* sheet);
void StringGridCopyToClipboard(SampleSheetGrid* sheet);
void StringGridPasteFromClipboard(SampleSheetGrid* sheet);
void StringGridDelSelectText(SampleSheetGrid* sheet);

}  // namespace tallymere::ui
