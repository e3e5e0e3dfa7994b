#pragma once
// Undo and redo of a grid's edits: one QUndoStack per grid, one command per
// edit. An edit keeps only what it replaced, and undo and redo exchange it
// with the grid's cells rather than copying them, so a grid and its stack
// hold each text once: emptying a sheet of a million cells moves their
// texts into the stack and copies none.

#include <QUndoStack>
#include <functional>

#include "stats/text_grid.hpp"

class QAction;
class QWidget;

namespace tallymere::ui {

class GridUndoStack : public QUndoStack {
    Q_OBJECT
public:
    // cells: the grid the commands change. shown: tells the view which cells
    // an undo or redo changed, and whether the grid's size changed too. The
    // edits below leave showing their change to the caller.
    GridUndoStack(std::function<TextGrid&()> cells, std::function<void(const GridRect&, bool resized)> shown,
                  QObject* parent);

    // Runs change on the grid as one undoable step that touches only the
    // cells of rect (which may reach past the grid's end, for rows that the
    // change adds). The cells of rect are copied first.
    void editCells(const QString& text, const GridRect& rect, const std::function<void(TextGrid&)>& change);
    // Empties the cells of rect as one step: their texts move into the stack.
    void emptyCells(const QString& text, const GridRect& rect);
    // Puts `cells` (rows from rect's top, each row's texts from column 0 on,
    // those left of rect's left column standing for nothing) into rect as
    // one step, moving them in and the replaced texts into the stack.
    // rowsBefore: the grid's row count before the caller grew it for them.
    void putCells(const QString& text, const GridRect& rect, TextGrid::CellRows cells, int rowsBefore);
    // Puts a page's controls that go with the grid (a format button, size
    // edits) back as they were at one moment.
    using Restore = std::function<void()>;
    // Runs change as one step that may touch any cell and the grid's size: the
    // whole grid is kept. Meant for small grids (the contingency tables).
    // Undo also runs controlsBefore, redo the Restore that controlsAfter
    // returns when asked just after the change.
    void editWhole(const QString& text, const std::function<void(TextGrid&)>& change, Restore controlsBefore = {},
                   const std::function<Restore()>& controlsAfter = {});
    // Moves a row or column of cells as one step with move(from, to); undo
    // moves it back with move(to, from). move also shows the change.
    void moveLine(const QString& text, int from, int to, std::function<void(int from, int to)> move);
    // Puts a whole new grid in place of the current one as one step (opening a
    // file into the sheet, emptying the whole sheet); undo brings the
    // previous grid back. Nothing is copied.
    void replaceWhole(const QString& text, TextGrid replacement);

    // "撤销" and "重做" for a context menu, with Ctrl+Z and Ctrl+Y /
    // Ctrl+Shift+Z shown beside them; they act while the grid has the focus.
    QAction* makeUndoAction(QWidget* grid);
    QAction* makeRedoAction(QWidget* grid);

private:
    friend class GridCellsCommand;
    friend class WholeGridCommand;
    friend class MoveLineCommand;
    std::function<TextGrid&()> cells_;
    std::function<void(const GridRect&, bool)> shown_;
};

}  // namespace tallymere::ui
