// What the first window costs at start: its images come from the program's
// own PNGs through Qt's built-in PNG reader, so showing it (and its pages'
// check marks) loads no image or icon plugin and no SVG library, and the
// standard images Qt's tool bars ask the style for are the program's. The
// online client's and the workbooks' libraries are mapped only when first
// used.

#include <QFile>
#include <QImageReader>
#include <QStyle>
#include <QTest>
#include <QToolBar>

#include "ui/icons.hpp"
#include "ui_test_support.hpp"

namespace {

// The shared objects of this process whose path holds one of the parts.
QStringList mapped(const QStringList& parts) {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return {"/proc/self/maps unreadable"};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        for (const QString& part : parts)
            if (line.contains(part.toUtf8()) && !found.contains(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1))))
                found << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    return found;
}

QImage resourceImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage drawn(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

class FirstWindowTest : public QObject {
    Q_OBJECT
private slots:
    // First, while nothing else in this process has drawn an image.
    void showingTheWindowLoadsNoImagePlugin();
    void laterFunctionsLoadTheirLibrariesOnFirstUse();
    void theStandardImagesAreTheProgramsOwn();
};

void FirstWindowTest::showingTheWindowLoadsNoImagePlugin() {
    RecordingSink sink;
    SettingsFolder folder;
    auto w = openWindow(folder);
    // Every button image drawn, the four-fold page's format marker among them,
    // and the data sheet's t test page with its mode marker.
    QVERIFY(!w->grab().isNull());
    w->action("tjy")->trigger();
    QVERIFY(!w->grab().isNull());
    QCOMPARE(mapped({"/imageformats/", "/iconengines/", "libQt6Svg"}), QStringList());
    QCOMPARE(sink.messages, QStringList());
}

// Qt Network and what it brings are mapped only once an online command is
// used, and the command then works as before; the workbook libraries only
// once a workbook is read or written.
void FirstWindowTest::laterFunctionsLoadTheirLibrariesOnFirstUse() {
    RecordingSink sink;
    SettingsFolder folder;
    auto w = openWindow(folder);
    QVERIFY(!w->grab().isNull());
    w->action("tjy")->trigger();
    QVERIFY(!w->grab().isNull());
    QCOMPARE(
        mapped({"libQt6Network", "libgssapi_krb5", "libkrb5", "libproxy", "libxlsxwriter", "libminizip", "libcrypto"}),
        QStringList());
    // The default kf.ini names no service.
    w->action("jcgx")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(sink.messages, QStringList{"不能连接服务器2"}, 10000);
    QVERIFY(!mapped({"libQt6Network"}).isEmpty());
}

void FirstWindowTest::theStandardImagesAreTheProgramsOwn() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    const QImage arrow = resourceImage(":/icons/more-h-16.png");
    QVERIFY(!arrow.isNull());
    QCOMPARE(drawn(w->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16), arrow);
    QCOMPARE(drawn(w->style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton), 16),
             resourceImage(":/icons/more-v-16.png"));
    // The four-fold page opens on its four-cell format, which carries the marker.
    QCOMPARE(drawn(w->action("sgbgs")->icon(), 16), resourceImage(":/icons/marker-16.png"));
    // An image is read at 2x for a 2x screen, not scaled up from 16 px.
    QCOMPARE(tallymere::ui::markerIcon().pixmap(QSize(16, 16), 2.0).toImage().size(), QSize(32, 32));
    QCOMPARE(drawn(tallymere::ui::markerIcon(), 32), resourceImage(":/icons/marker-32.png"));
}

QTEST_MAIN(FirstWindowTest)
#include "first_window_test.moc"
