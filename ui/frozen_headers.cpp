#include "ui/frozen_headers.hpp"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

namespace tallymere::ui {

FrozenHeaders::FrozenHeaders(QTableView* view, int rows, int cols, const DelegateMaker& makeDelegate)
    : QObject(view), view_(view), viewObject_(view), viewport_(view->viewport()), rows_(rows), cols_(cols) {
    if (rows_ > 0) top_ = makeStrip(makeDelegate);
    if (cols_ > 0) left_ = makeStrip(makeDelegate);
    if (rows_ > 0 && cols_ > 0) corner_ = makeStrip(makeDelegate);

    // The top strip follows the view sideways, the left strip up and down.
    if (top_)
        connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(),
                &QScrollBar::setValue);
    if (left_)
        connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(),
                &QScrollBar::setValue);
    auto resized = [this] {
        copySizes();
        place();
    };
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, resized);
    connect(view_->verticalHeader(), &QHeaderView::sectionResized, this, resized);
    // A reset model forgets the strips' sizes as well as the view's.
    connect(view_->model(), &QAbstractItemModel::modelReset, this, resized);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    copySizes();
    place();
}

// A strip: the view's model in a frameless view without scroll bars that
// never takes the focus and never scrolls on its own.
QTableView* FrozenHeaders::makeStrip(const DelegateMaker& makeDelegate) {
    auto* strip = new QTableView(view_);
    strip->setModel(view_->model());
    strip->setItemDelegate(makeDelegate ? makeDelegate(strip) : new QStyledItemDelegate(strip));
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    strip->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    strip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strip->setSelectionMode(QAbstractItemView::NoSelection);
    strip->setAutoScroll(false);
    strip->horizontalHeader()->hide();
    strip->verticalHeader()->hide();
    strip->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strip->setShowGrid(view_->showGrid());
    strip->setGridStyle(view_->gridStyle());
    strip->setFont(view_->font());
    strip->setPalette(view_->palette());
    strip->viewport()->installEventFilter(this);
    strip->show();
    return strip;
}

void FrozenHeaders::copySizes() {
    QHeaderView* across = view_->horizontalHeader();
    QHeaderView* down = view_->verticalHeader();
    for (QTableView* strip : {top_, left_, corner_}) {
        if (!strip) continue;
        strip->horizontalHeader()->setDefaultSectionSize(across->defaultSectionSize());
        strip->verticalHeader()->setDefaultSectionSize(down->defaultSectionSize());
        const int columns = std::min(across->count(), strip->horizontalHeader()->count());
        for (int c = 0; c < columns; ++c) strip->setColumnWidth(c, view_->columnWidth(c));
        const int rows = std::min(down->count(), strip->verticalHeader()->count());
        // Only rows the user or the view resized differ (a row made taller
        // and then default again included).
        for (int r = 0; r < rows; ++r)
            if (strip->rowHeight(r) != view_->rowHeight(r)) strip->setRowHeight(r, view_->rowHeight(r));
    }
    if (top_) top_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->value());
    if (left_) left_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
}

int FrozenHeaders::frozenHeight() const {
    int height = 0;
    for (int r = 0; r < rows_ && r < view_->model()->rowCount(); ++r) height += view_->rowHeight(r);
    return height;
}

int FrozenHeaders::frozenWidth() const {
    int width = 0;
    for (int c = 0; c < cols_ && c < view_->model()->columnCount(); ++c) width += view_->columnWidth(c);
    return width;
}

// The strips cover the viewport's top and left edges, with the grid line
// below and right of the last frozen cell.
void FrozenHeaders::place() {
    const QRect area = view_->viewport()->geometry();
    const int line = view_->showGrid() ? 1 : 0;
    const int height = std::min(frozenHeight() + line, area.height());
    const int width = std::min(frozenWidth() + line, area.width());
    if (top_) top_->setGeometry(area.x(), area.y(), area.width(), height);
    if (left_) left_->setGeometry(area.x(), area.y(), width, area.height());
    if (corner_) {
        corner_->setGeometry(area.x(), area.y(), width, height);
        corner_->raise();
    }
}

void FrozenHeaders::keepClear(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (index.row() >= rows_) {
        const int hidden = frozenHeight() - view_->rowViewportPosition(index.row());
        if (hidden > 0) view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value() - hidden);
    }
    if (index.column() >= cols_) {
        const int hidden = frozenWidth() - view_->columnViewportPosition(index.column());
        if (hidden > 0) view_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->value() - hidden);
    }
}

bool FrozenHeaders::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ || watched == viewObject_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            place();
        return false;
    }
    if (moved_) {
        if (QTableView* strip = stripOf(watched)) {
            if (mouse(strip, event)) return true;
        }
    }
    // The wheel over a strip scrolls the view, as it does over the cells.
    if (event->type() == QEvent::Wheel) {
        QApplication::sendEvent(viewport_, event);
        return true;
    }
    return false;
}

// ---- gestures -------------------------------------------------------------------------

namespace {

constexpr int kGripMargin = 3;  // pixels either side of a border that grab it
constexpr int kSmallestSection = 8;
constexpr int kDragStart = 4;  // pixels the mouse moves before a header cell is dragged

}  // namespace

void FrozenHeaders::enableGestures(MoveRequest moved) {
    moved_ = std::move(moved);
    for (QTableView* strip : {top_, left_, corner_})
        if (strip) strip->viewport()->setMouseTracking(true);
}

QTableView* FrozenHeaders::stripOf(const QObject* viewport) const {
    for (QTableView* strip : {corner_, top_, left_})
        if (strip && strip->viewport() == viewport) return strip;
    return nullptr;
}

// The data row or column a dragged one lands on: the one under the mouse,
// the first or last when the mouse is beyond the cells.
int FrozenHeaders::dropTarget(const QTableView* strip, Qt::Orientation orientation, QPoint at) const {
    const bool across = orientation == Qt::Horizontal;
    const int count = across ? view_->model()->columnCount() : view_->model()->rowCount();
    const int first = across ? cols_ : rows_;
    const int under = across ? strip->columnAt(at.x()) : strip->rowAt(at.y());
    if (under >= 0) return std::clamp(under, first, count - 1);
    return (across ? at.x() : at.y()) < 0 ? first : count - 1;
}

// Borders are grabbed in the header row (column borders) and the header
// column (row borders), and along the far edge of the header row and column
// themselves; the other header cells move their row or column.
FrozenHeaders::Grip FrozenHeaders::gripAt(const QTableView* strip, QPoint at) const {
    // Just past the last column or row is still its border.
    const int col = std::max(strip->columnAt(at.x()), strip->columnAt(at.x() - kGripMargin));
    const int row = std::max(strip->rowAt(at.y()), strip->rowAt(at.y() - kGripMargin));
    if (col < 0 || row < 0) return {};
    const bool headerRow = row < rows_, headerCol = col < cols_;
    // The border at the right (bottom) edge of a section, or at its left
    // (top) edge, which is the right edge of the section before it.
    const auto border = [&](Qt::Orientation o, int section, int pos) -> int {
        const bool across = o == Qt::Horizontal;
        const int start = across ? strip->columnViewportPosition(section) : strip->rowViewportPosition(section);
        const int size = across ? strip->columnWidth(section) : strip->rowHeight(section);
        if (std::abs(pos - (start + size)) <= kGripMargin) return section;
        if (section > 0 && std::abs(pos - start) <= kGripMargin) return section - 1;
        return -1;
    };
    const int colBorder = border(Qt::Horizontal, col, at.x());
    const int rowBorder = border(Qt::Vertical, row, at.y());
    if (colBorder >= 0 && (headerRow || colBorder < cols_)) return {Grip::Resize, Qt::Horizontal, colBorder};
    if (rowBorder >= 0 && (headerCol || rowBorder < rows_)) return {Grip::Resize, Qt::Vertical, rowBorder};
    if (headerRow && !headerCol) return {Grip::Move, Qt::Horizontal, col};
    if (headerCol && !headerRow) return {Grip::Move, Qt::Vertical, row};
    return {};
}

// Mouse events on a strip; true when the strip must not see them.
bool FrozenHeaders::mouse(QTableView* strip, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* m = static_cast<QMouseEvent*>(event);
    const QPoint at = m->position().toPoint();
    const bool across = dragging_.orientation == Qt::Horizontal;
    switch (type) {
        case QEvent::MouseButtonDblClick: {
            const Grip grip = gripAt(strip, at);
            if (m->button() != Qt::LeftButton || grip.kind != Grip::Resize) return false;
            if (grip.orientation == Qt::Horizontal) view_->resizeColumnToContents(grip.section);
            return true;
        }
        case QEvent::MouseButtonPress: {
            if (m->button() != Qt::LeftButton) return false;
            dragging_ = gripAt(strip, at);
            pressedAt_ = at;
            if (dragging_.kind == Grip::Resize)
                startSize_ = dragging_.orientation == Qt::Horizontal ? view_->columnWidth(dragging_.section)
                                                                     : view_->rowHeight(dragging_.section);
            return dragging_.kind != Grip::None;
        }
        case QEvent::MouseMove: {
            if (dragging_.kind == Grip::Resize) {
                const int size = std::max(startSize_ + (across ? at.x() - pressedAt_.x() : at.y() - pressedAt_.y()),
                                          kSmallestSection);
                if (across) {
                    view_->setColumnWidth(dragging_.section, size);
                } else {
                    view_->setRowHeight(dragging_.section, size);
                }
                return true;
            }
            if (dragging_.kind == Grip::Move) {
                if ((at - pressedAt_).manhattanLength() >= kDragStart) showDropLine(strip, at);
                return true;
            }
            // Hovering: the cursor tells what a press would do.
            const Grip grip = gripAt(strip, at);
            if (grip.kind == Grip::Resize) {
                strip->viewport()->setCursor(grip.orientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
            } else {
                strip->viewport()->unsetCursor();
            }
            return false;
        }
        default: {  // release
            const Grip done = dragging_;
            dragging_ = {};
            if (dropLine_) dropLine_->hide();
            if (done.kind == Grip::Move && (at - pressedAt_).manhattanLength() >= kDragStart) {
                const int to = dropTarget(strip, done.orientation, at);
                if (to != done.section) moved_(done.orientation, done.section, to);
            }
            return done.kind != Grip::None;
        }
    }
}

// A line over the view where the dragged row or column would land.
void FrozenHeaders::showDropLine(const QTableView* strip, QPoint at) {
    if (!dropLine_) dropLine_ = new QRubberBand(QRubberBand::Line, view_);
    const bool across = dragging_.orientation == Qt::Horizontal;
    const int to = dropTarget(strip, dragging_.orientation, at);
    // The line is drawn on the edge the section will take: its left (top)
    // edge when it moves back, its right (bottom) edge when it moves on.
    const QRect area = view_->viewport()->geometry();
    if (across) {
        const int x = view_->columnViewportPosition(to) + (to > dragging_.section ? view_->columnWidth(to) : 0);
        dropLine_->setGeometry(area.x() + x - 1, area.y(), 3, area.height());
    } else {
        const int y = view_->rowViewportPosition(to) + (to > dragging_.section ? view_->rowHeight(to) : 0);
        dropLine_->setGeometry(area.x(), area.y() + y - 1, area.width(), 3);
    }
    dropLine_->show();
    dropLine_->raise();
}

}  // namespace tallymere::ui
