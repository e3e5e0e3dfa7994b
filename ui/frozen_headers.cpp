#include "ui/frozen_headers.hpp"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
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
        // Only the frozen rows of the left strip can differ from the default.
        for (int r = 0; r < rows; ++r)
            if (view_->rowHeight(r) != down->defaultSectionSize()) strip->setRowHeight(r, view_->rowHeight(r));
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
    // The wheel over a strip scrolls the view, as it does over the cells.
    if (event->type() == QEvent::Wheel) {
        QApplication::sendEvent(viewport_, event);
        return true;
    }
    return false;
}

}  // namespace tallymere::ui
