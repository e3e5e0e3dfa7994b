#pragma once
// Header rows and columns that stay in place while a table view scrolls, as
// the fixed rows and columns of a grid do: strips of the same model laid over
// the top and left edges of the view's viewport, scrolled along with it in
// one direction only.

#include <QObject>
#include <QPoint>
#include <array>
#include <functional>

class QAbstractItemDelegate;
class QModelIndex;
class QMouseEvent;
class QRubberBand;
class QTableView;

namespace tallymere::ui {

class FrozenHeaders : public QObject {
public:
    // Makes the delegate of one strip (each strip gets its own).
    using DelegateMaker = std::function<QAbstractItemDelegate*(QTableView* strip)>;

    // Freezes the first rows and columns of the view. The view must scroll
    // per pixel; the strips copy its row heights, column widths and font.
    FrozenHeaders(QTableView* view, int rows, int cols, const DelegateMaker& makeDelegate = {});

    // Called by the view after it scrolled a cell into sight: scrolls on
    // until the cell is not hidden under a strip.
    void keepClear(const QModelIndex& index);
    // Height of the frozen rows and width of the frozen columns, in pixels.
    int frozenHeight() const;
    int frozenWidth() const;

    // Lets the mouse work the strips as a grid's fixed cells: dragging the
    // border between two header cells resizes that column or row (the
    // header column and row too), a double click on a column border fits the
    // column to its texts, and dragging a header cell of a data row or column
    // asks `moved` to move that row (Qt::Vertical) or column
    // (Qt::Horizontal) to where it was dropped.
    using MoveRequest = std::function<void(Qt::Orientation orientation, int from, int to)>;
    void enableGestures(MoveRequest moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the mouse is on a strip: a border that resizes a section, a
    // header cell that moves one, or neither.
    struct Grip {
        enum Kind { None, Resize, Move } kind = None;
        Qt::Orientation orientation = Qt::Horizontal;
        int section = -1;
    };
    QTableView* makeStrip(const DelegateMaker& makeDelegate);
    void copySizes();
    void place();
    QTableView* stripOf(const QObject* viewport) const;
    Grip gripAt(const QTableView* strip, QPoint at) const;
    int dropTarget(const QTableView* strip, Qt::Orientation orientation, QPoint at) const;
    bool mouse(QTableView* strip, QEvent* event);
    void showDropLine(const QTableView* strip, QPoint at);

    QTableView* view_;
    // The view and its viewport as plain objects, compared against the
    // watched object without calling into the view: while the view is being
    // destroyed its children still send events here.
    const QObject* viewObject_;
    QObject* viewport_;
    int rows_, cols_;
    // The strip along the top (frozen rows), down the left (frozen columns)
    // and over the corner where they meet; absent where nothing is frozen.
    QTableView* top_ = nullptr;
    QTableView* left_ = nullptr;
    QTableView* corner_ = nullptr;

    MoveRequest moved_;  // set when the gestures are on
    Grip dragging_;  // the grip held down, while the button is
    QPoint pressedAt_;
    int startSize_ = 0;
    QRubberBand* dropLine_ = nullptr;  // where a moved row or column lands
};

}  // namespace tallymere::ui
