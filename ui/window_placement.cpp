#include "ui/window_placement.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QTimer>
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

namespace {

// How long a shown window is watched for its frame to arrive: a window
// manager frames a window well within this, and a platform without frames
// (offscreen, some Wayland compositors) never does.
constexpr int kFrameWaitMs = 3000;

bool frameKnown(const QWidget* window) { return window->frameGeometry() != window->geometry(); }

// Calls keepFrameOnScreen whenever the watched window moves or resizes,
// until its frame is known; then once more and goes away.
class FrameWatcher : public QObject {
public:
    explicit FrameWatcher(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        QTimer::singleShot(kFrameWaitMs, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            frameKnown(window_)) {
            // After the event has been handled: the window's own handlers may
            // still change its size.
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        return false;
    }

private:
    void finish() {
        if (done_) return;
        done_ = true;
        if (window_) {
            window_->removeEventFilter(this);
            if (window_->isVisible()) keepFrameOnScreen(window_);
        }
        deleteLater();
    }

    QPointer<QWidget> window_;
    bool done_ = false;
};

}  // namespace

void keepFrameOnScreenOnceFramed(QWidget* window) {
    keepFrameOnScreen(window);
    if (frameKnown(window)) return;
    new FrameWatcher(window);
}

}  // namespace tallymere::ui
