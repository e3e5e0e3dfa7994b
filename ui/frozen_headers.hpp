#pragma once
// Header rows and columns that stay in place while a table view scrolls, as
// the fixed rows and columns of a grid do: strips of the same model laid over
// the top and left edges of the view's viewport, scrolled along with it in
// one direction only.

#include <QObject>
#include <array>
#include <functional>

class QAbstractItemDelegate;
class QModelIndex;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* makeStrip(const DelegateMaker& makeDelegate);
    void copySizes();
    void place();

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
};

}  // namespace tallymere::ui
