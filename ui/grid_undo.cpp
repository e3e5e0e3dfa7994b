#include "ui/grid_undo.hpp"

#include <QAction>
#include <QKeySequence>
#include <QUndoCommand>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace tallymere::ui {

namespace {

struct GridSize {
    int cols = 0, rows = 0;
    bool operator==(const GridSize&) const = default;
};

GridSize sizeOf(const TextGrid& g) { return {g.ColCount(), g.RowCount()}; }

void resize(TextGrid& g, GridSize size) {
    g.setColCount(size.cols);
    g.setRowCount(size.rows);
}

}  // namespace

// An edit of the cells of one rectangle, and of the grid's size when the edit
// grew or shrank it. `held_` holds the other state of the rectangle: before
// the edit while it is done, after it while it is undone.
class GridCellsCommand : public QUndoCommand {
public:
    GridCellsCommand(GridUndoStack* stack, const QString& text, const GridRect& rect, TextGrid::CellRows held,
                     int heldFrom, GridSize before, GridSize after)
        : QUndoCommand(text),
          stack_(stack),
          rect_(rect),
          held_(std::move(held)),
          heldFrom_(heldFrom),
          before_(before),
          after_(after) {}

    void redo() override {
        if (done_) {  // pushed after the edit was made
            done_ = false;
            return;
        }
        exchange(before_, after_);
    }
    void undo() override { exchange(after_, before_); }

private:
    void exchange(GridSize from, GridSize to) {
        TextGrid& g = stack_->cells_();
        // The size goes back only when nothing else changed it since (the
        // sheet also grows by keys, which are not undone).
        const bool resize_ = sizeOf(g) == from && from != to;
        if (resize_) resize(g, {std::max(from.cols, to.cols), std::max(from.rows, to.rows)});
        g.swapCells(rect_, held_, heldFrom_);
        if (resize_) resize(g, to);
        stack_->shown_(rect_, resize_);
    }

    GridUndoStack* stack_;
    GridRect rect_;
    TextGrid::CellRows held_;
    int heldFrom_;  // the column of each held row's first text
    GridSize before_, after_;
    bool done_ = true;
};

// An edit of the whole grid: `other_` is the grid as it was before the edit
// while it is done, as it was after it while it is undone. The page's
// controls that go with the grid are put back with it.
class WholeGridCommand : public QUndoCommand {
public:
    WholeGridCommand(GridUndoStack* stack, const QString& text, TextGrid other, GridUndoStack::Restore before,
                     GridUndoStack::Restore after)
        : QUndoCommand(text),
          stack_(stack),
          other_(std::move(other)),
          before_(std::move(before)),
          after_(std::move(after)) {}

    void redo() override {
        if (done_) {
            done_ = false;
            return;
        }
        exchange();
        if (after_) after_();
    }
    void undo() override {
        exchange();
        if (before_) before_();
    }

private:
    void exchange() {
        TextGrid& g = stack_->cells_();
        const bool resized = !(sizeOf(g) == sizeOf(other_));
        std::swap(g, other_);
        stack_->shown_({0, 0, g.ColCount() - 1, g.RowCount() - 1}, resized);
    }

    GridUndoStack* stack_;
    TextGrid other_;
    GridUndoStack::Restore before_, after_;
    bool done_ = true;
};

// A row or column moved from one place to another; nothing is kept but the
// two places.
class MoveLineCommand : public QUndoCommand {
public:
    MoveLineCommand(const QString& text, int from, int to, std::function<void(int, int)> move)
        : QUndoCommand(text), from_(from), to_(to), move_(std::move(move)) {}

    void redo() override {
        if (done_) {
            done_ = false;
            return;
        }
        move_(from_, to_);
    }
    void undo() override { move_(to_, from_); }

private:
    int from_, to_;
    std::function<void(int, int)> move_;
    bool done_ = true;
};

GridUndoStack::GridUndoStack(std::function<TextGrid&()> cells, std::function<void(const GridRect&, bool resized)> shown,
                             QObject* parent)
    : QUndoStack(parent), cells_(std::move(cells)), shown_(std::move(shown)) {}

void GridUndoStack::editCells(const QString& text, const GridRect& rect, const std::function<void(TextGrid&)>& change) {
    TextGrid& g = cells_();
    const GridSize before = sizeOf(g);
    TextGrid::CellRows held(static_cast<std::size_t>(std::max(rect.bottom - rect.top + 1, 0)));
    for (int r = rect.top; r <= std::min(rect.bottom, g.RowCount() - 1); ++r) {
        auto& row = held[static_cast<std::size_t>(r - rect.top)];
        for (int c = rect.left; c <= std::min(rect.right, g.ColCount() - 1); ++c) row.push_back(g.cell(c, r));
    }
    change(g);
    push(new GridCellsCommand(this, text, rect, std::move(held), rect.left, before, sizeOf(g)));
}

void GridUndoStack::emptyCells(const QString& text, const GridRect& rect) {
    TextGrid& g = cells_();
    TextGrid::CellRows held;  // empty rows: the swap leaves the cells empty
    g.swapCells(rect, held);
    push(new GridCellsCommand(this, text, rect, std::move(held), rect.left, sizeOf(g), sizeOf(g)));
}

void GridUndoStack::putCells(const QString& text, const GridRect& rect, TextGrid::CellRows cells, int rowsBefore) {
    TextGrid& g = cells_();
    g.swapCells(rect, cells, 0);  // cells now holds what the grid showed
    push(new GridCellsCommand(this, text, rect, std::move(cells), 0, {g.ColCount(), rowsBefore}, sizeOf(g)));
}

void GridUndoStack::editWhole(const QString& text, const std::function<void(TextGrid&)>& change, Restore controlsBefore,
                              const std::function<Restore()>& controlsAfter) {
    TextGrid& g = cells_();
    TextGrid before = g;
    const auto pushStep = [&] {
        push(new WholeGridCommand(this, text, std::move(before), std::move(controlsBefore),
                                  controlsAfter ? controlsAfter() : Restore{}));
    };
    try {
        change(g);
    } catch (...) {
        // A change that stopped part way (a size that does not read as a
        // number) is still a step: what it did can be undone.
        pushStep();
        throw;
    }
    pushStep();
}

void GridUndoStack::moveLine(const QString& text, int from, int to, std::function<void(int, int)> move) {
    if (from == to) return;
    move(from, to);
    push(new MoveLineCommand(text, from, to, std::move(move)));
}

void GridUndoStack::replaceWhole(const QString& text, TextGrid replacement) {
    TextGrid& g = cells_();
    std::swap(g, replacement);
    push(new WholeGridCommand(this, text, std::move(replacement), {}, {}));
}

QAction* GridUndoStack::makeUndoAction(QWidget* grid) {
    QAction* a = createUndoAction(grid, "撤销");
    a->setObjectName(grid->objectName() + "Undo");
    a->setShortcut(QKeySequence::Undo);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(a);
    return a;
}

QAction* GridUndoStack::makeRedoAction(QWidget* grid) {
    QAction* a = createRedoAction(grid, "重做");
    a->setObjectName(grid->objectName() + "Redo");
    // Ctrl+Y as on Windows, Ctrl+Shift+Z as elsewhere; the first is shown.
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(a);
    return a;
}

}  // namespace tallymere::ui
