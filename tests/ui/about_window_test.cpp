// The About window "关于...": the title on show, the copied address, and
// windows that live independently of each other.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "ui/about_window.hpp"
#include "ui_test_support.hpp"

using tallymere::MainWindow;
using tallymere::ui::AboutWindow;

namespace {

// The newest About window of the main window, opened by "关于...".
AboutWindow* openAbout(MainWindow& main) {
    main.action("gy")->trigger();
    const QList<AboutWindow*> all = main.findChildren<AboutWindow*>();
    AboutWindow* window = all.isEmpty() ? nullptr : all.last();
    if (!window) return nullptr;
    // A window manager activates a new window; the test platform needs asking.
    window->activateWindow();
    if (!QTest::qWaitFor([&] { return window->isActiveWindow(); })) qWarning("About window did not become active");
    return window;
}

QLineEdit* address(QWidget* window) { return window->findChild<QLineEdit*>("gyEdit1"); }

}  // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { main = openWindow(folder); }
    void cleanup() { main.reset(); }

    void showsTheNameWithTheVersionAndFocusesTheTitle();
    void copyPutsExactlyTheAddressOnTheClipboard();
    void twoWindowsAreIndependent();

private:
    SettingsFolder folder;
    std::unique_ptr<MainWindow> main;
};

void AboutWindowTest::showsTheNameWithTheVersionAndFocusesTheTitle() {
    AboutWindow* about = openAbout(*main);
    QVERIFY(about);
    QCOMPARE(about->windowTitle(), QString("关于..."));
    QVERIFY(!about->isModal());
    QVERIFY(!about->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(about->findChild<QLabel*>("gyPanel1")->text(), QString("TallymereV2.1"));
    QCOMPARE(focusName(), QString("gyPanel1"));
    // The settings file in use, named on a line of its own.
    const QLabel* settingsFile = about->findChild<QLabel*>("settingsFileLabel");
    QVERIFY(settingsFile);
    QCOMPARE(settingsFile->text(), "配置文件：" + QString::fromStdString((folder.path() / "kf.ini").string()));
    QVERIFY(address(about)->isReadOnly());
    QVERIFY(!address(about)->text().isEmpty());
    QCOMPARE(address(about)->text(), tallymere::ui::contactAddress());
    QVERIFY(!about->findChild<QToolButton*>("gyButton1")->icon().isNull());
    QVERIFY(about->findChild<QToolButton*>("gyButton1")->text().isEmpty());
}

void AboutWindowTest::copyPutsExactlyTheAddressOnTheClipboard() {
    AboutWindow* about = openAbout(*main);
    QApplication::clipboard()->setText("stale");
    RecordingSink messages;
    QTest::mouseClick(about->findChild<QToolButton*>("gyButton1"), Qt::LeftButton);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, address(about)->text());
    QCOMPARE(copied, copied.trimmed());
    QVERIFY(copied.contains('@'));
    QCOMPARE(messages.messages, QStringList{"复制成功"});
    // Left selected, and still so when the focus moves on and when the
    // window is activated again (as after the message box).
    QCOMPARE(address(about)->selectedText(), copied);
    address(about)->setFocus();
    about->findChild<QLabel*>("gyPanel1")->setFocus();
    QCOMPARE(address(about)->selectedText(), copied);
    main->activateWindow();
    QTRY_VERIFY(main->isActiveWindow());
    about->activateWindow();
    QTRY_VERIFY(about->isActiveWindow());
    QTest::qWait(20);
    QCOMPARE(address(about)->selectedText(), copied);
}

void AboutWindowTest::twoWindowsAreIndependent() {
    QPointer<AboutWindow> first = openAbout(*main);
    QPointer<AboutWindow> second = openAbout(*main);
    QVERIFY(first && second && first != second);
    RecordingSink messages;
    QTest::mouseClick(second->findChild<QToolButton*>("gyButton1"), Qt::LeftButton);
    QVERIFY(address(second)->hasSelectedText());
    QVERIFY(!address(first)->hasSelectedText());

    QTest::mouseClick(first->findChild<QToolButton*>("Button1"), Qt::LeftButton);  // 确定
    QTRY_VERIFY(first.isNull());
    QVERIFY(second && second->isVisible());
    QVERIFY(main->isVisible());
    QTest::mouseClick(second->findChild<QToolButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(second.isNull());
    QVERIFY(main->isVisible());
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
