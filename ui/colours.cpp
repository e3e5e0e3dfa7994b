/*
 * Derives the program's colours from a palette and applies them to widgets. Relative luminance is
 * the common base: isLight uses it to tell light backgrounds from dark ones, contrastRatio to
 * compare two colours, and meaningColour combines both to lighten a design colour step by step.
 * paintWhite and readableIndicator pass their apply functions to followPalette, which runs them
 * once and leaves a PaletteFollower on the widget to run them again after palette changes.
 */
#include "ui/colours.hpp"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tallymere::ui {

namespace {

// Relative luminance of an sRGB colour (WCAG 2).
double luminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// a moved towards b by the fraction t of the way.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The limit is on linear luminance, not on the channel value: greys count as light from about 188
// upwards, so a mid grey of 128 (luminance about 0.22) is dark.
bool isLight(const QColor& background) { return luminance(background) >= 0.5; }

}  // namespace

QColor pageColour(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Base); }

QColor pageTextColour(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Text); }

namespace {

// Re-applies its colours when the palette changes under its widget.
class PaletteFollower : public QObject {
public:
    // The follower is a child of the widget it watches, so it is deleted with it and needs no
    // other owner.
    PaletteFollower(QWidget* w, std::function<void(QWidget*)> apply) : QObject(w), apply_(std::move(apply)) {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange) && !applying_) {
            applying_ = true;  // the colours set now change the palette once more
            apply_(static_cast<QWidget*>(watched));
            applying_ = false;
        }
        return false;
    }

private:
    std::function<void(QWidget*)> apply_;
    bool applying_ = false;
};

void applyWhite(QWidget* w) {
    QPalette pal = w->palette();
    // The inputs are Base and Text, which are not written here, so applying this again gives the
    // same result.
    const QColor page = pageColour(pal), text = pageTextColour(pal);
    pal.setColor(QPalette::Window, page);
    pal.setColor(QPalette::WindowText, text);
    // Flat buttons show the page behind their captions.
    pal.setColor(QPalette::ButtonText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void applyReadableIndicator(QWidget* box) {
    const QWidget* behind = box->parentWidget() ? box->parentWidget() : box;
    const QColor page = behind->palette().color(QPalette::Active, QPalette::Window);
    // Setting this default palette drops the colours of an earlier dark scheme, which brings back
    // the style's own look after a switch to a light one.
    QPalette pal;  // no role of its own: the inherited palette
    if (!isLight(page)) {
        pal.setColor(QPalette::Base, meaningColour(QColor(0x80, 0x80, 0x80), page));
        pal.setColor(QPalette::Text, page);
    }
    box->setPalette(pal);
}

}  // namespace

void followPalette(QWidget* w, std::function<void(QWidget*)> apply) {
    // The first run comes before the filter is installed, so its own palette change does not start
    // a second one.
    apply(w);
    new PaletteFollower(w, std::move(apply));
}

void paintWhite(QWidget* w) { followPalette(w, &applyWhite); }

void readableIndicator(QWidget* box) { followPalette(box, &applyReadableIndicator); }

// Needs no follower: roles set explicitly on a widget keep their colours when the application's
// palette changes.
void paintDocument(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
}

QColor meaningColour(const QColor& design, const QColor& background) {
    if (isLight(background)) return design;
    // Towards white in small steps, so the colour keeps as much of its hue as it can.
    for (int step = 0; step <= 20; ++step) {
        // Step 0 is the design colour itself. Teal (0, 128, 128) on black has a ratio of about
        // 4.4, so step 1 is taken: (13, 134, 134), about 4.8.
        const QColor lighter = mix(design, Qt::white, step / 20.0);
        if (contrastRatio(lighter, background) >= 4.5) return lighter;
    }
    return Qt::white;
}

QColor cellLetterColour(const QPalette& palette) {
    return meaningColour(QColor(0x00, 0x80, 0x80), pageColour(palette));
}

QColor negativeNumberColour(const QPalette& palette) { return meaningColour(QColor(255, 0, 0), pageColour(palette)); }

QColor nameRowColour(const QPalette& palette) {
    // From white to black this fraction moves each channel by exactly 10.
    return mix(pageColour(palette), pageTextColour(palette), 10.0 / 255.0);
}

QColor inactiveCaptionColour(const QPalette& palette) {
    const QColor a = palette.color(QPalette::Inactive, QPalette::Highlight), b = pageColour(palette);
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black, and max over min makes the order of the
    // arguments irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace tallymere::ui
