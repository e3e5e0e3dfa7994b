#include "ui/icons.hpp"

#include <QFile>

namespace tallymere::ui {

namespace {

// An image of the resource folder by its file name without ".svg".
QIcon resourceIcon(std::string_view name) {
    const QString path = ":/icons/" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".svg";
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace

QIcon programIcon() { return resourceIcon("tallymere"); }

QIcon actionIcon(std::string_view action) { return resourceIcon(action); }

QIcon copyIcon() { return resourceIcon("copy"); }

}  // namespace tallymere::ui
