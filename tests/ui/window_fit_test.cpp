// Every window opens inside the free area of the screen it opens on, frame
// included, on a 1366 × 768 laptop screen as on a wide one, where it keeps
// its designed size. The screens are the offscreen platform's, set up by
// data/two_screens.json: "desktop" (1920 × 1200, the primary screen: the
// platform takes the first name in order) and "laptop" (1366 × 768) to its
// right.

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include "ui_test_support.hpp"

namespace {

QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    qFatal("no screen %s: is the test run with data/two_screens.json?", qPrintable(name));
}

QString rectText(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT
private slots:
    void windowsOpenInsideTheirScreen_data();
    void windowsOpenInsideTheirScreen();
};

// The designed sizes, kept on the large screen: the tables
// 930, 710 and 1024 wide and 768 high, the settings and About windows fixed.
void WindowFitTest::windowsOpenInsideTheirScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QSize>("designed");  // the client size on the desktop screen; empty: not checked
    const struct {
        const char* action;
        QSize designed;
    } windows[] = {
        {"kfzb", {930, 768}}, {"tzb", {710, 768}}, {"fzb", {1024, 768}}, {"pljs", {}},  // opens maximised
        {"shz", {560, 279}},  {"gy", {572, 417}},
    };
    for (const char* screen : {"desktop", "laptop"})
        for (const auto& w : windows)
            QTest::addRow("%s %s", w.action, screen) << QString(screen) << QString(w.action) << w.designed;
}

void WindowFitTest::windowsOpenInsideTheirScreen() {
    QFETCH(QString, screen);
    QFETCH(QString, action);
    QFETCH(QSize, designed);
    RecordingSink messages;
    SettingsFolder folder;
    auto main = openWindow(folder);
    QScreen* target = screenNamed(screen);
    const QRect free = target->availableGeometry();
    main->windowHandle()->setScreen(target);
    main->move(free.topLeft() + QPoint(40, 40));
    QTRY_COMPARE(main->screen(), target);
    QVERIFY2(free.contains(main->frameGeometry()), qPrintable(rectText(main->frameGeometry())));

    const QWidgetList before = QApplication::topLevelWidgets();
    main->action(action.toStdString().c_str())->trigger();
    QWidget* opened = nullptr;
    QTRY_VERIFY((opened = [&]() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && w->isWindow()) return w;
        return nullptr;
    }()));
    QTRY_COMPARE(opened->screen(), target);
    QVERIFY2(free.contains(opened->frameGeometry()),
             qPrintable(rectText(opened->frameGeometry()) + " outside " + rectText(free)));
    if (screen == "desktop" && designed.isValid()) QCOMPARE(opened->size(), designed);
    // A shortened table window scrolls its grid instead of cutting it off.
    if (action == "tzb" && screen == "laptop") {
        auto* grid = opened->findChild<QTableView*>("tzbStringGrid1");
        QVERIFY(grid && grid->isVisible());
        QVERIFY(grid->verticalScrollBar()->maximum() > 0);
    }
    opened->close();
}

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
