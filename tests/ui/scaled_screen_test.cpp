// The main window on a 1920 × 1080 screen at twice the scale (960 × 540
// logical pixels), as data/full_hd.json and QT_SCALE_FACTOR=2 set it up: it
// opens inside the screen, and at its smallest it fits the screen, frame
// included, with every page's controls reachable (the page scrolls) and the
// status bar shown, and every tool bar button in sight.

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "config/settings.hpp"
#include "ui_test_support.hpp"

namespace {

QString rectText(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The part of w that shows inside the window, in window coordinates.
QRect shownIn(const QWidget* window, const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

}  // namespace

class ScaledScreenTest : public QObject {
    Q_OBJECT
private slots:
    void theScreenIsHalved();
    void smallestWindowFitsTheScreen_data();
    void smallestWindowFitsTheScreen();
    void placeLeftOnALargerScreenIsBroughtInside();
};

void ScaledScreenTest::theScreenIsHalved() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size(), QSize(960, 540));
    QCOMPARE(screen->devicePixelRatio(), 2.0);
}

void ScaledScreenTest::smallestWindowFitsTheScreen_data() {
    QTest::addColumn<QString>("page");
    for (const char* page : {"sgb", "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "tjy", "fjy"})
        QTest::newRow(page) << page;
}

void ScaledScreenTest::smallestWindowFitsTheScreen() {
    QFETCH(QString, page);
    RecordingSink messages;
    SettingsFolder folder;
    auto main = openWindow(folder);
    const QRect free = main->screen()->availableGeometry();
    QVERIFY2(free.contains(main->frameGeometry()), qPrintable(rectText(main->frameGeometry())));

    main->action(page.toUtf8().constData())->trigger();
    main->resize(1, 1);  // as small as the window allows
    QTRY_COMPARE(main->size(), main->minimumSize());
    const QSize frame = main->frameGeometry().size() - main->size();
    qInfo("smallest window %dx%d, frame %dx%d", main->width(), main->height(), frame.width(), frame.height());
    QVERIFY2(main->minimumSize().width() + frame.width() <= free.width() &&
                 main->minimumSize().height() + frame.height() <= free.height(),
             qPrintable(QString("%1x%2 with its frame, on %3")
                            .arg(main->minimumWidth())
                            .arg(main->minimumHeight())
                            .arg(rectText(free))));
    // The status bar is inside the window, below the pages.
    const QStatusBar* status = main->statusBar();
    QVERIFY(status->isVisible());
    QVERIFY2(main->rect().contains(shownIn(main.get(), status)), qPrintable(rectText(shownIn(main.get(), status))));
    // The page scrolls: its whole height can be reached.
    auto* scroll = main->findChild<QScrollArea*>("pageScroll");
    QVERIFY(scroll);
    QVERIFY(scroll->widget()->height() >= scroll->widget()->minimumSizeHint().height());
    QVERIFY(scroll->widget()->width() >= scroll->widget()->minimumSizeHint().width());
    // Every tool bar button is in sight, none behind a tool bar's extension arrow.
    for (const char* barName : {"ToolBar1", "ToolBar3"}) {
        const auto* bar = main->findChild<QToolBar*>(barName);
        QVERIFY2(bar && bar->isVisible(), barName);
        const auto* arrow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
        QVERIFY2(!arrow || !arrow->isVisible(), barName);
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            const QWidget* button = bar->widgetForAction(a);
            QVERIFY2(button && button->isVisible(), qPrintable(a->objectName()));
            QVERIFY2(main->rect().contains(shownIn(main.get(), button)), qPrintable(a->objectName()));
        }
    }
    // The t test modes stay in sight at this size.
    if (page == "tjy")
        for (const char* mode : {"dybtjyButton", "dlybtjyButton", "pdybtjyButton"}) {
            const auto* button = main->findChild<QToolButton*>(mode);
            QVERIFY2(button && button->isVisible(), mode);
            QVERIFY2(scroll->viewport()->rect().contains(shownIn(scroll->viewport(), button)), mode);
        }
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join("; ")));
}

// A place and size saved at scale 1 on a 1024 × 768 screen, which at this
// scale reach below the screen: the window opens inside it, frame included.
void ScaledScreenTest::placeLeftOnALargerScreenIsBroughtInside() {
    RecordingSink messages;
    SettingsFolder folder;
    QWidget before;
    before.setGeometry(74, 106, 874, 568);
    tallymere::config::writeWindowGeometry(folder.path(), {before.saveGeometry().toBase64().toStdString(), ""});
    auto main = openWindow(folder);
    const QRect free = main->screen()->availableGeometry();
    QTRY_VERIFY2(free.contains(main->frameGeometry()), qPrintable(rectText(main->frameGeometry())));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join("; ")));
}

QTEST_MAIN(ScaledScreenTest)
#include "scaled_screen_test.moc"
