#include "ui/window_placement.hpp"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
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
    // frame tells how much the window manager adds around a window.
    const QSize frame = opener && opener->isVisible()
                            ? (opener->frameGeometry().size() - opener->size()).expandedTo({0, 0})
                            : QSize(0, 0);
    const QRect free = screen->availableGeometry();
    window->resize(designed.boundedTo(free.size() - frame));
    const QSize outer = window->size() + frame;
    // Centred; a window larger than the screen (a fixed size) shows its top left.
    const QPoint centred = free.center() - QRect(QPoint(0, 0), outer).center();
    window->move(std::max(centred.x(), free.left()), std::max(centred.y(), free.top()));
}

}  // namespace tallymere::ui
