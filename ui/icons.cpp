#include "ui/icons.hpp"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <array>
#include <optional>

namespace tallymere::ui {

namespace {

// The sizes each image is drawn at (see ui/CMakeLists.txt).
constexpr std::array kActionSizes{16, 32, 64};
constexpr std::array kProgramSizes{16, 32, 48, 64, 128};

// One PNG of the resources, read by Qt's own PNG reader. Qt's reader would
// otherwise ask every installed image plugin whether it reads "png" first,
// loading each of them.
QImage readPng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// An icon of the resources that reads its PNGs when it is first drawn and
// then draws as Qt's own icons do (the disabled look included).
class ResourceIconEngine : public QIconEngine {
public:
    ResourceIconEngine(QString name, QList<QSize> sizes) : name_(std::move(name)), sizes_(std::move(sizes)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Without reading the images: each is square at its size.
        QSize best;
        for (const QSize& s : sizes_) {
            best = s;
            if (s.width() >= size.width() && s.height() >= size.height()) break;
        }
        Q_UNUSED(mode);
        Q_UNUSED(state);
        return best.scaled(size, Qt::KeepAspectRatio).boundedTo(best);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }
    bool isNull() override { return sizes_.isEmpty(); }
    QString key() const override { return QStringLiteral("tallymere-resource"); }
    QIconEngine* clone() const override { return new ResourceIconEngine(name_, sizes_); }

private:
    const QIcon& loaded() {
        if (!loaded_) {
            loaded_.emplace();
            for (const QSize& s : sizes_) loaded_->addPixmap(QPixmap::fromImage(readPng(path(s.width()))));
        }
        return *loaded_;
    }
    QString path(int size) const { return QStringLiteral(":/icons/%1-%2.png").arg(name_).arg(size); }

    QString name_;
    QList<QSize> sizes_;
    std::optional<QIcon> loaded_;
};

// An image of the resources by its name (the SVG's file name without
// ".svg"); a null icon when there is none.
template <std::size_t N>
QIcon resourceIcon(std::string_view name, const std::array<int, N>& sizes) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (!QFile::exists(QStringLiteral(":/icons/%1-%2.png").arg(text).arg(sizes.front()))) return {};
    QList<QSize> list;
    for (int s : sizes) list.append(QSize(s, s));
    return QIcon(new ResourceIconEngine(text, std::move(list)));
}

// The application's style with the program's own standard images.
class OwnStandardIcons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap image, const QStyleOption* option, const QWidget* widget) const override {
        switch (image) {
            case SP_ToolBarHorizontalExtensionButton: return resourceIcon("more-h", kActionSizes);
            case SP_ToolBarVerticalExtensionButton: return resourceIcon("more-v", kActionSizes);
            default: return QProxyStyle::standardIcon(image, option, widget);
        }
    }
};

}  // namespace

QIcon programIcon() { return resourceIcon("tallymere", kProgramSizes); }

QIcon actionIcon(std::string_view action) { return resourceIcon(action, kActionSizes); }

QIcon copyIcon() { return resourceIcon("copy", kActionSizes); }

QIcon markerIcon() { return resourceIcon("marker", kActionSizes); }

void useOwnStandardIcons() {
    if (dynamic_cast<OwnStandardIcons*>(QApplication::style())) return;
    // A style of the same kind as the one in use (the platform's, or the one
    // the user chose with -style), which the proxy owns.
    QApplication::setStyle(new OwnStandardIcons(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace tallymere::ui
