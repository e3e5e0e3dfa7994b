#pragma once
// The grid kit: a table view over the engine's text grid, so the procedures
// work on exactly what the user sees. The header row and column are cells of
// the grid ("合计", "变量1", row numbers) and are shown as such.

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

#include "stats/text_grid.hpp"

class QAbstractButton;
class QMenu;

namespace tallymere::ui {

class FrozenHeaders;
class GridUndoStack;

// Qt model over a TextGrid: every cell is shown; fixed cells are neither
// editable nor selectable; data cells are right-aligned, negative numbers red.
class TextGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TextGridModel(TextGrid grid, QObject* parent);
    // The grid the model shows.
    TextGrid& grid() { return grid_; }
    const TextGrid& grid() const { return grid_; }
    // Tells the views that the grid changed underneath (size or cells).
    void reload();
    // Centre the top-left corner cell like the other header cells.
    void setCentreCorner(bool centre) { centreCorner_ = centre; }
    // Fixed cells in the current cell's row or column take this background,
    // so the headers show a cross-hair that follows the current cell. An
    // invalid colour (the default) turns the cross-hair off.
    void setHeaderHighlight(const QColor& colour);
    // Moves the cross-hair to the current cell (col, row) and repaints the
    // header cells of the old and the new row and column.
    void setCurrentCell(int col, int row);
    // Typing into a cell becomes a step of this undo stack.
    void setUndoStack(GridUndoStack* stack) { undo_ = stack; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool fixed(const QModelIndex& index) const;
    void repaintHeaders(int col, int row);
    TextGrid grid_;
    bool centreCorner_ = false;
    QColor headerHighlight_;
    int currentCol_ = -1, currentRow_ = -1;
    GridUndoStack* undo_ = nullptr;
};

class StringGrid;

// Cell editor delegate of every grid: Enter while editing keeps the typed
// text in the cell and then moves on as Enter does outside the editor.
class GridCellDelegate : public QStyledItemDelegate {
public:
    // onEnter runs after the edit is committed; it is told whether Ctrl is held.
    GridCellDelegate(std::function<void(bool ctrl)> onEnter, QObject* parent);

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    std::function<void(bool ctrl)> onEnter_;
};

// A contingency grid (SGrid1, SGrid2) with its context menu, keys and Enter
// navigation. Kit operations read the view's focus and selection into the
// text grid, work on it, and show the result.
class StringGrid : public QTableView {
    Q_OBJECT
public:
    // menuName and the six item names: the context menu and its commands
    // 全选, 剪切, 复制, 粘贴, 清除, 清空.
    StringGrid(const char* name, TextGrid grid, const char* menuName, const char* const itemNames[6], QWidget* parent);

    // The model the view shows.
    TextGridModel* gridModel() const { return model_; }
    // The text grid with the view's focus and selection in it, after the
    // text of a cell still being edited has gone into its cell.
    TextGrid& grid();
    // Puts the text of a cell still being edited into its cell and closes the editor.
    void commitPendingEdit();
    // Shows the grid after it was changed: sizes, cells, focus and selection.
    void showGrid();

    // The button that Enter on the last cell clicks.
    void setComputeButton(QAbstractButton* button) { computeButton_ = button; }
    // What a paste does in place of writing into the grid as it is (the
    // row-by-column page grows its table); given the text and its rule.
    void setPasteHandler(std::function<void(const std::string&, PasteRule)> handler) {
        pasteHandler_ = std::move(handler);
    }
    const std::function<void(const std::string&, PasteRule)>& pasteHandler() const { return pasteHandler_; }
    // Ctrl+Enter also moves to the next row (the row-by-column grid).
    void setCtrlEnterStep(bool on) { ctrlEnterStep_ = on; }
    // The grid's context menu (hclPopupMenu1, rrPopupMenu1).
    QMenu* popupMenu() const { return popup_; }
    // The grid's undo stack: every edit of its cells is a step.
    GridUndoStack* undoStack() const { return undo_; }
    // Runs change on the grid as one undoable step and shows the result.
    // The page's controls that go with the grid come back with it on undo
    // and redo (GridUndoStack::editWhole).
    void editAll(const QString& text, const std::function<void(TextGrid&)>& change,
                 std::function<void()> controlsBefore = {},
                 const std::function<std::function<void()>()>& controlsAfter = {});

    // Keeps the header rows and columns in sight while the grid scrolls;
    // makeDelegate makes each strip's cell delegate (the default one when empty).
    void freezeHeaders(int rows, int cols, const std::function<QAbstractItemDelegate*(QTableView*)>& makeDelegate = {});
    // Lets the user resize rows and columns (the header ones too), fit a
    // column by a double click on its border and drag rows and columns to
    // other places, through the frozen headers; Ctrl+Shift with an arrow
    // moves the current row or column one place.
    void allowResizeAndMove();
    // Moves the data cells of a row (Qt::Vertical) or column to another
    // place, with their row height or column width, as one undoable step;
    // the header texts stay where they are, as every procedure reads the
    // grid by position. A totals row or column ("合计") does not move.
    void moveLine(Qt::Orientation orientation, int from, int to);

    // Enter navigation from the focused cell; ctrl tells whether Ctrl is held.
    void enterPressed(bool ctrl);

    // "全选": selects every data cell.
    void selectAllCells();
    // "剪切": "复制", then "清除".
    void cutCells();
    // "复制": the selection to the clipboard as grid block text.
    void copyCells();
    // "粘贴": the clipboard's text into the grid from the focused cell on.
    void pasteCells();
    // "清除": empties the selected cells.
    void cleanCells();
    // "清空": empties every data cell.
    void clearCells();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void readViewIntoGrid();
    bool moveLineByKey(const QKeyEvent* event);
    void moveSize(Qt::Orientation orientation, int from, int to);
    TextGridModel* model_;
    FrozenHeaders* frozen_ = nullptr;
    bool linesMove_ = false;
    GridUndoStack* undo_;
    QMenu* popup_;
    QAction* cleanAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* cutAction_ = nullptr;
    QAbstractButton* computeButton_ = nullptr;
    bool ctrlEnterStep_ = false;
    std::function<void(const std::string&, PasteRule)> pasteHandler_;
};

// Ctrl+Tab and Ctrl+Shift+Tab in a grid, where Tab moves between the cells:
// the focus leaves the grid for the next or previous control, as in Qt's
// item views. Returns whether the key was one of them.
bool leaveGridByCtrlTab(QWidget* grid, const QKeyEvent* event);

// The kit's clipboard operations on a grid.
QString StringGridSelectText(StringGrid* grid);
void StringGridCopyToClipboard(StringGrid* grid);
void StringGridPasteFromClipboard(StringGrid* grid);

// Puts block text copied from one of the program's grids on the clipboard:
// as plain text for every other program, marked so that a paste into our
// grids gives back exactly the cells copied (PasteRule::Block).
void setClipboardBlock(const QString& text);
// The clipboard's plain text and how a paste cuts it into fields: Block for
// a block our grids put there, Text for anything else.
QString clipboardText(PasteRule* rule);
void StringGridDelSelectText(StringGrid* grid);

}  // namespace tallymere::ui
