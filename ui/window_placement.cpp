#include "ui/window_placement.hpp"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tallymere::ui {

void placeOnScreen(QWidget* window, QSize designed) {
    const QWidget* opener = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen* screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(designed);
        return;
    }
    // The frame is not known before the window is shown; the opener's
    // frame tells how much the window manager adds around a window. Without
    // one (the main window) room is left for a title bar and thin borders,
    // which the first showing then corrects (keepFrameOnScreen).
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QSize frame = opener && opener->isVisible()
                            ? (opener->frameGeometry().size() - opener->size()).expandedTo({0, 0})
                            : QSize(2 * 2, title + 2 * 2);
    const QRect free = screen->availableGeometry();
    window->resize(designed.boundedTo(free.size() - frame));
    const QSize outer = window->size() + frame;
    // Centred; a window larger than the screen (a fixed size) shows its top left.
    const QPoint centred = free.center() - QRect(QPoint(0, 0), outer).center();
    window->move(std::max(centred.x(), free.left()), std::max(centred.y(), free.top()));
}

void keepFrameOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QRect free = screen->availableGeometry();
    const QSize frame = (window->frameGeometry().size() - window->size()).expandedTo({0, 0});
    const QSize fits = window->size().boundedTo(free.size() - frame).expandedTo(window->minimumSize());
    if (fits != window->size()) window->resize(fits);
    const QSize outer = fits + frame;
    const QPoint at = window->frameGeometry().topLeft();
    const QPoint inside(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())),
                        std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
    if (inside != at) window->move(inside);
}

}  // namespace tallymere::ui
