// The settings window "系统设置": what it shows of kf.ini, what 保存 writes
// and changes in the running program at once (the exact-p switch included),
// 取消, the spin arrows, and a write that fails.

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "report/htmlcopy.hpp"
#include "ui/contingency_pages.hpp"
#include "ui/report_pane.hpp"
#include "ui/settings_window.hpp"
#include "ui_test_support.hpp"

using tallymere::MainWindow;
using tallymere::ui::SettingsWindow;
namespace fs = std::filesystem;

namespace {

// Cases below append lines such as "exact_p=1\r\n" straight to this text, so it has to end with a
// line break and must not hold an exact_p line of its own. The expected values "3", "4", "2" in
// the rows further down are its test_dec, p_dec and proc_dec.
const std::string kDefaults = SettingsFolder::defaultBody();

// The default file with one key line replaced ("key=value"), or removed ("key").
std::string withKey(const std::string& line, const std::string& body = kDefaults) {
    // Without a '=' find returns npos and substr takes the whole string, so "p_dec" and "p_dec=7"
    // both give the key "p_dec".
    const std::string key = line.substr(0, line.find('='));
    std::string text = body;
    // The leading "\n" ties the match to the start of a line, and the + 1 steps over it so that
    // the previous line keeps its ending. The key must be present in the body: on a miss npos + 1
    // wraps to 0, and the first line would be taken instead.
    const std::size_t at = text.find("\n" + key + "=") + 1;
    // The + 2 takes in the line's own "\r\n", so a removal leaves no blank line: for "p_dec=4\r\n"
    // the replaced range is 9 characters long.
    const std::size_t end = text.find("\r\n", at) + 2;
    text.replace(at, end - at, line.find('=') == std::string::npos ? "" : line + "\r\n");
    return text;
}

// The newest settings window of the main window, opened by "设置".
SettingsWindow* openSettings(MainWindow& main) {
    main.action("shz")->trigger();
    // A closed settings window is destroyed a little later, not at once, so an earlier one can
    // still be among the children. Taking the last of the list picks the one just opened.
    const QList<SettingsWindow*> all = main.findChildren<SettingsWindow*>();
    SettingsWindow* window = all.isEmpty() ? nullptr : all.last();
    // Null tells the caller that no window came up. Most callers use the result unchecked.
    if (!window) return nullptr;
    // A window manager activates a new window; the test platform needs asking.
    window->activateWindow();
    // A timeout gives a warning and not a failure, since most cases work without activation. The
    // ones that check keyboard focus need it, and the warning explains their failure.
    if (!QTest::qWaitFor([&] { return window->isActiveWindow(); })) qWarning("settings window did not become active");
    return window;
}

// Gives null for an unknown name. The callers dereference the result directly, so a renamed check
// box crashes the test instead of failing it.
QCheckBox* box(QWidget* window, const char* name) { return window->findChild<QCheckBox*>(name); }
QString field(QWidget* window, int i) { return window->findChild<QLineEdit*>(QString("LabeledEdit%1").arg(i))->text(); }

// Clicks an arrow of UpDown1…3 as often as asked.
void clickArrow(QWidget* window, int i, Qt::ArrowType arrow, int times) {
    // QVERIFY in a helper returns from the helper alone: the failure is recorded, but the calling
    // test runs on with the arrows not clicked.
    auto* upDown = window->findChild<tallymere::ui::UpDown*>(QString("UpDown%1").arg(i));
    QVERIFY(upDown);
    QToolButton* button = nullptr;
    // The two buttons are told apart by the direction of their arrow, so the lookup does not
    // depend on their names or order.
    for (QToolButton* b : upDown->findChildren<QToolButton*>())
        if (b->arrowType() == arrow) button = b;
    QVERIFY(button);
    // Each click is a full press and release handled before the next begins, so the value has
    // settled when the loop ends.
    for (int n = 0; n < times; ++n) QTest::mouseClick(button, Qt::LeftButton);
}

// In these tests "Button1" saves and "Button2" cancels.
void click(QWidget* window, const char* button) {
    QTest::mouseClick(window->findChild<QToolButton*>(button), Qt::LeftButton);
}

// The main window's settings as they stand, to compare before and after.
struct ProgramState {
    // The tool bar's state is read with isVisible, which is also false while the main window
    // itself is hidden, so both snapshots have to be taken with the window shown.
    explicit ProgramState(const MainWindow& w)
        : decimals{w.decimals().test_dec, w.decimals().p_dec, w.decimals().proc_dec},
          exactP(w.decimals().exact_p),
          saveFun(w.saveFun()),
          maximised(w.windowState().testFlag(Qt::WindowMaximized)),
          toolBar(w.findChild<QWidget*>("topPanel1")->isVisible()),
          funNum(w.funNum()) {}
    // The defaulted comparison covers each member, so a setting added to this struct is compared
    // without further code.
    bool operator==(const ProgramState&) const = default;
    // In the order test_dec, p_dec, proc_dec, the same as LabeledEdit1 to LabeledEdit3 in the
    // settings window.
    std::array<int, 3> decimals;
    bool exactP, saveFun, maximised, toolBar;
    std::string funNum;
};

}  // namespace

// Covers the settings window from reading kf.ini to saving, cancelling and failing. The tests
// build their own folder and main window, open the dialog through openSettings, work it with real
// clicks or setChecked, and then compare three things: the file's text, the main window's settings
// and the recorded messages. A function ending in _data supplies the rows for the test of the same
// name. The last test needs a separate process because the program it watches has to end.
class SettingsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheFileAsItStands_data();
    void showsTheFileAsItStands();
    void saveWritesWhatIsShown_data();
    void saveWritesWhatIsShown();
    void saveAppliesToTheProgramAtOnce();
    void theNextComputationUsesTheSavedDecimals();
    void cancelChangesNothing();
    void spinArrowsStopAtZeroAndTen();
    void aWriteThatFailsKeepsTheWindowAndTheFile_data();
    void aWriteThatFailsKeepsTheWindowAndTheFile();
    void anUnreadableFileIsReportedAndOffersNothingToSave();
    void aDeletedSettingsFileEndsTheProgram_data();
    void aDeletedSettingsFileEndsTheProgram();
};

void SettingsWindowTest::showsTheFileAsItStands_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<bool>>("boxes");  // CheckBox1, CheckBox2, CheckBox4, CheckBox5
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("defaults, no exact_p key")
        << QString::fromStdString(kDefaults) << QList<bool>{false, false, true, false} << QStringList{"3", "4", "2"};
    // The first three switches count as on when their key is absent, while exact_p counts as off,
    // so a file without that key keeps the setting off.
    QTest::newRow("switches absent are checked, exact-p is not")
        << "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\n"
        << QList<bool>{true, true, true, false} << QStringList{"3", "4", "2"};
    QTest::newRow("toolbar 2 is checked") << QString::fromStdString(withKey("toolbar=2"))
                                          << QList<bool>{false, false, true, false} << QStringList{"3", "4", "2"};
    // Text that is not a number turns save_fun on, but the exact_p row below with the same "yes"
    // stays off: the two keys are read by different rules.
    QTest::newRow("save_fun yes is checked") << QString::fromStdString(withKey("save_fun=yes"))
                                             << QList<bool>{true, false, true, false} << QStringList{"3", "4", "2"};
    QTest::newRow("decimal absent is empty") << QString::fromStdString(withKey("p_dec"))
                                             << QList<bool>{false, false, true, false} << QStringList{"3", "", "2"};
    // The limit of 10 belongs to the arrows. A larger value in the file is shown without being cut
    // down.
    QTest::newRow("a hand-written 12 shows as it is")
        << QString::fromStdString(withKey("test_dec=12")) << QList<bool>{false, false, true, false}
        << QStringList{"12", "4", "2"};
    QTest::newRow("exact_p 1 is checked") << QString::fromStdString(kDefaults + "exact_p=1\r\n")
                                          << QList<bool>{false, false, true, true} << QStringList{"3", "4", "2"};
    QTest::newRow("exact_p 0 is not") << QString::fromStdString(kDefaults + "exact_p=0\r\n")
                                      << QList<bool>{false, false, true, false} << QStringList{"3", "4", "2"};
    QTest::newRow("exact_p yes is not") << QString::fromStdString(kDefaults + "exact_p=yes\r\n")
                                        << QList<bool>{false, false, true, false} << QStringList{"3", "4", "2"};
}

void SettingsWindowTest::showsTheFileAsItStands() {
    QFETCH(QString, body);
    QFETCH(QList<bool>, boxes);
    QFETCH(QStringList, fields);
    RecordingSink messages;  // a start-up read that stops at a bad key reports it
    SettingsFolder folder(body.toStdString());
    auto w = openWindow(folder);
    SettingsWindow* s = openSettings(*w);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), QString("系统设置"));
    QVERIFY(!s->isModal());
    QVERIFY(!s->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!s->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(box(s, "CheckBox1")->isChecked(), boxes[0]);
    QCOMPARE(box(s, "CheckBox2")->isChecked(), boxes[1]);
    QCOMPARE(box(s, "CheckBox4")->isChecked(), boxes[2]);
    QCOMPARE(box(s, "CheckBox5")->isChecked(), boxes[3]);
    QCOMPARE(box(s, "CheckBox5")->text(), QString("显示精确p值和置信区间"));
    // Under the three switches, and whole within the window.
    const QRect exact(box(s, "CheckBox5")->mapTo(s, QPoint(0, 0)), box(s, "CheckBox5")->size());
    // Positions are mapped to the settings window first, because pos() is relative to a widget's
    // own parent and the boxes need not share one.
    QVERIFY(exact.top() > box(s, "CheckBox4")->mapTo(s, QPoint(0, 0)).y());
    // QRect::bottom is top + height - 1, the last row inside the rectangle. A box at 100 with
    // height 20 has bottom 119, so a button starting at 120 passes.
    QVERIFY(s->findChild<QWidget*>("Button1")->mapTo(s, QPoint(0, 0)).y() > exact.bottom());
    QVERIFY(s->rect().contains(exact));
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    QCOMPARE((QStringList{field(s, 1), field(s, 2), field(s, 3)}), fields);
    // Typing is shut out, so the arrows are the user's way to change a value.
    for (int i = 1; i <= 3; ++i) QVERIFY(s->findChild<QLineEdit*>(QString("LabeledEdit%1").arg(i))->isReadOnly());
    QCOMPARE(focusName(), QString("CheckBox1"));
}

void SettingsWindowTest::saveWritesWhatIsShown_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("toggle");  // a box the user clicks first, or none
    QTest::addColumn<QString>("saved");
    // A file from before the exact-p switch gains exact_p=0 after the other switches.
    const QString withExactP0 = QString::fromStdString(kDefaults + "exact_p=0\r\n");
    QTest::newRow("as shown") << QString::fromStdString(kDefaults) << "" << withExactP0;
    // Missing keys are added at the end in the order they are saved, which is why exact_p=0 stands
    // before the empty p_dec here.
    QTest::newRow("decimal absent saves empty") << QString::fromStdString(withKey("p_dec")) << ""
                                                << QString::fromStdString(withKey("p_dec")) + "exact_p=0\r\np_dec=\r\n";
    QTest::newRow("toolbar 2 saves 1") << QString::fromStdString(withKey("toolbar=2")) << "" << withExactP0;
    // The inner withKey runs first, so the file starts with save_fun=1 and fun_num=7. Clicking the
    // checked box turns it off, and the saved file must have both lines back at their default
    // text.
    QTest::newRow("remembering off resets the page code")
        << QString::fromStdString(withKey("fun_num=7", withKey("save_fun=1"))) << "CheckBox1" << withExactP0;
    // With remembering on and no fun_num in the file, saving adds no fun_num line.
    QTest::newRow("switches absent are written as shown")
        << "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\n"
        << ""
        << "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=1\r\nwin_max=1\r\ntoolbar=1\r\nexact_p=0\r\n";
    QTest::newRow("exact-p checked saves 1")
        << QString::fromStdString(kDefaults) << "CheckBox5" << QString::fromStdString(kDefaults + "exact_p=1\r\n");
    QTest::newRow("exact-p unchecked saves 0 in place")
        << QString::fromStdString(kDefaults + "exact_p=1\r\n") << "CheckBox5" << withExactP0;
    // No box is clicked: "yes" is shown as unchecked, and saving writes what is shown, so the line
    // becomes exact_p=0.
    QTest::newRow("exact_p yes saves 0") << QString::fromStdString(kDefaults + "exact_p=yes\r\n") << "" << withExactP0;
}

void SettingsWindowTest::saveWritesWhatIsShown() {
    QFETCH(QString, body);
    QFETCH(QString, toggle);
    QFETCH(QString, saved);
    RecordingSink messages;
    SettingsFolder folder(body.toStdString());
    auto w = openWindow(folder);
    messages.messages.clear();  // what the start-up read had to say about a file without switches
    // The window destroys itself after saving. QPointer turns null then, which the last check
    // waits for; a plain pointer would dangle.
    QPointer<SettingsWindow> s = openSettings(*w);
    if (!toggle.isEmpty()) QTest::mouseClick(box(s, toggle.toUtf8().constData()), Qt::LeftButton);
    click(s, "Button1");
    QCOMPARE(messages.messages, QStringList{"保存成功"});
    QCOMPARE(QString::fromStdString(folder.kfIni()), saved);
    QTRY_VERIFY(s.isNull());  // closed and destroyed
}

void SettingsWindowTest::saveAppliesToTheProgramAtOnce() {
    // The file starts with page code 6 while the test moves to another page, so the later check of
    // "2" would catch a save that went back to the code in the file.
    SettingsFolder folder(withKey("fun_num=6"));
    auto w = openWindow(folder);
    w->action("hcl")->trigger();
    RecordingSink messages;

    SettingsWindow* s = openSettings(*w);
    box(s, "CheckBox1")->setChecked(true);
    box(s, "CheckBox2")->setChecked(true);
    box(s, "CheckBox4")->setChecked(false);
    box(s, "CheckBox5")->setChecked(true);
    // From the defaults 3, 4 and 2 the clicks give 3 - 1 = 2, 4 + 2 = 6 and 2 + 8 = 10, the last
    // one exactly at the upper limit.
    clickArrow(s, 1, Qt::DownArrow, 1);
    clickArrow(s, 2, Qt::UpArrow, 2);
    clickArrow(s, 3, Qt::UpArrow, 8);
    // Changes in the dialog must not reach the program before the save button is clicked.
    QVERIFY(!w->decimals().exact_p);
    click(s, "Button1");
    // A change of window state can arrive through the event loop after the click, so this is
    // polled.
    QTRY_VERIFY(w->windowState().testFlag(Qt::WindowMaximized));
    QVERIFY(!w->findChild<QWidget*>("topPanel1")->isVisible());
    QVERIFY(w->saveFun());
    QCOMPARE((std::array<int, 3>{w->decimals().test_dec, w->decimals().p_dec, w->decimals().proc_dec}),
             (std::array<int, 3>{2, 6, 10}));
    QVERIFY(w->decimals().exact_p);  // what the page services hand the next t or F test
    QVERIFY(w->pageServices().decimals().exact_p);
    QCOMPARE(w->funNum(), std::string("2"));  // the current page stays the current page

    // The second round turns the switches the other way, to show that saving can undo each of them
    // in the running program.
    s = openSettings(*w);
    box(s, "CheckBox1")->setChecked(false);
    box(s, "CheckBox2")->setChecked(false);
    box(s, "CheckBox4")->setChecked(true);
    QVERIFY(box(s, "CheckBox5")->isChecked());  // shown as saved
    box(s, "CheckBox5")->setChecked(false);
    click(s, "Button1");
    QTRY_VERIFY(!w->windowState().testFlag(Qt::WindowMaximized));
    QVERIFY(w->findChild<QWidget*>("topPanel1")->isVisible());
    QVERIFY(!w->saveFun());
    QVERIFY(!w->decimals().exact_p);
    QCOMPARE(w->decimals().p_dec, 6);  // the switch alone changes nothing else
    QCOMPARE(messages.messages, (QStringList{"保存成功", "保存成功"}));

    // Remembering is off now: closing writes no page code.
    const std::string before = withoutWindowSection(folder.kfIni());
    // The window section is left out on both sides, so the comparison is about the other keys,
    // fun_num among them.
    w->close();
    QCOMPARE(withoutWindowSection(folder.kfIni()), before);
}

void SettingsWindowTest::theNextComputationUsesTheSavedDecimals() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    RecordingSink messages;
    SettingsWindow* s = openSettings(*w);
    // Only the decimals of p are raised. The statistics in the expected rows keep their three
    // decimals from test_dec=3.
    clickArrow(s, 2, Qt::UpArrow, 2);  // p值保留小数位数 4 → 6
    QCOMPARE(field(s, 2), QString("6"));
    click(s, "Button1");

    w->activateWindow();  // as the window manager does when the settings window goes
    QTRY_COMPARE(focusName(), QString("sgbgsEdit1"));
    // No button is clicked to compute: Return ends each entry, and the typing goes to whatever has
    // focus, so the wait for sgbgsEdit1 above must succeed first.
    for (const char* value : {"30", "10", "8", "12"}) typeIntoFocus(value, Qt::Key_Return);
    // With 30·12 - 10·8 = 280 and a total of 60, the first statistic is 280²·60 / (40·20·38·22) =
    // 7.033; the second takes 60/2 = 30 off the 280 and gives 5.607. The "\r\n" after each p-value
    // in the rows proves that it stops at six decimals.
    const std::string report = tallymere::report::reportText(w->reportPane()->report());
    // The p-values of 30 10 / 8 12 worked out apart from the program: those
    // of the shown statistics 7.033 and 5.607 (one degree of freedom) are
    // 0.0080021 and 0.0178889, Fisher's two-sided 0.0113178, one-sided 0.0092739.
    for (const char* row : {"卡方\t7.033\r\np(双侧)\t0.008002\r\n", "卡方\t5.607\r\np(双侧)\t0.017889\r\n",
                            "Fisher(双侧)p\t0.011318\r\n", "Fisher(单侧)p\t0.009274\r\n"})
        QVERIFY2(report.find(row) != std::string::npos, report.c_str());
}

void SettingsWindowTest::cancelChangesNothing() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    // Taken before the dialog opens, so that opening it is covered by the comparison as well.
    const ProgramState before(*w);
    RecordingSink messages;
    QPointer<SettingsWindow> s = openSettings(*w);
    for (int i = 1; i <= 3; ++i) clickArrow(s, i, Qt::UpArrow, 3);
    box(s, "CheckBox1")->setChecked(true);
    box(s, "CheckBox4")->setChecked(false);
    box(s, "CheckBox5")->setChecked(true);
    click(s, "Button2");
    QTRY_VERIFY(s.isNull());
    // The whole text is compared, so even an added exact_p=0 line would fail, although saving the
    // same file would add one.
    QCOMPARE(folder.kfIni(), kDefaults);
    QVERIFY(ProgramState(*w) == before);
    QVERIFY(messages.messages.isEmpty());

    // The next window shows the file again, not what the last one showed.
    s = openSettings(*w);
    QCOMPARE(field(s, 1), QString("3"));
    QVERIFY(!box(s, "CheckBox1")->isChecked());
    QVERIFY(!box(s, "CheckBox5")->isChecked());
}

void SettingsWindowTest::spinArrowsStopAtZeroAndTen() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    SettingsWindow* s = openSettings(*w);
    // 3 + 6 = 9 shows that the arrows count one by one below the limit. Five more clicks would
    // make 14 but must stop at 10; on the third field 2 - 1 = 1, and five more would make -4 but
    // must stop at 0.
    clickArrow(s, 1, Qt::UpArrow, 6);
    QCOMPARE(field(s, 1), QString("9"));
    clickArrow(s, 1, Qt::UpArrow, 5);
    QCOMPARE(field(s, 1), QString("10"));
    clickArrow(s, 3, Qt::DownArrow, 1);
    QCOMPARE(field(s, 3), QString("1"));
    clickArrow(s, 3, Qt::DownArrow, 5);
    QCOMPARE(field(s, 3), QString("0"));
}

void SettingsWindowTest::aWriteThatFailsKeepsTheWindowAndTheFile_data() {
    QTest::addColumn<int>("filePerms");
    QTest::addColumn<int>("folderPerms");
    // The values are octal mode bits. Here the folder would accept a new file in place of kf.ini,
    // yet the read-only mark on the file itself must make the save fail.
    QTest::newRow("read-only kf.ini") << 0444 << 0777;
    // The reverse case: kf.ini may be written, but its folder takes no new entries.
    QTest::newRow("read-only folder") << 0666 << 0555;
}

void SettingsWindowTest::aWriteThatFailsKeepsTheWindowAndTheFile() {
    QFETCH(int, filePerms);
    QFETCH(int, folderPerms);
    SettingsFolder folder;
    auto w = openWindow(folder);
    const ProgramState before(*w);
    RecordingSink messages;
    QPointer<SettingsWindow> s = openSettings(*w);
    box(s, "CheckBox1")->setChecked(true);
    box(s, "CheckBox2")->setChecked(true);
    box(s, "CheckBox5")->setChecked(true);
    clickArrow(s, 2, Qt::UpArrow, 2);

    const fs::path ini = folder.path() / "kf.ini";
    // The permissions change after the dialog has read the file, so it is the write that fails and
    // not the reading.
    fs::permissions(ini, static_cast<fs::perms>(filePerms));
    fs::permissions(folder.path(), static_cast<fs::perms>(folderPerms));
    {
        // Root passes over permission bits, and then nothing would fail. The braces limit the
        // guard to the click, so the permissions are put back after it has gone.
        AsOrdinaryUser user;
        click(s, "Button1");
    }
    fs::permissions(folder.path(), fs::perms::owner_all);
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);

    QCOMPARE(messages.messages, QStringList{QString::fromStdString("无法写入配置文件：" + ini.string())});
    QCOMPARE(folder.kfIni(), kDefaults);  // byte for byte
    // The folder should hold kf.ini and nothing else.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++entries;
    QCOMPARE(entries, 1);  // no temporary file left behind
    QVERIFY(!s.isNull());
    QVERIFY(s->isVisible());
    QVERIFY(ProgramState(*w) == before);  // the first write failed: nothing was applied
    QCOMPARE(field(s, 2), QString("6"));  // what the user set is still there to save again

    // Writable again: the same window saves.
    click(s, "Button1");
    // The list still holds the earlier write error, so the last entry is checked.
    QCOMPARE(messages.messages.last(), QString("保存成功"));
    QCOMPARE(w->decimals().p_dec, 6);
    QVERIFY(w->decimals().exact_p);
}

void SettingsWindowTest::anUnreadableFileIsReportedAndOffersNothingToSave() {
    // The window would show its design values, and saving them would
    // overwrite the user's: it reports the file and goes.
    SettingsFolder folder(withKey("p_dec=7"));
    // The main window starts while the file can still be read, which leaves the settings window as
    // the one to meet the error.
    auto w = openWindow(folder);
    RecordingSink messages;
    const fs::path ini = folder.path() / "kf.ini";
    // The execute bits let another user pass through the folder to the file. Without them the
    // failure would come from reaching the file, not from reading it.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(ini, fs::perms::none);
    {
        AsOrdinaryUser user;
        // Triggered directly and not through openSettings, which would wait for a window to become
        // active when none is meant to stay.
        w->action("shz")->trigger();
    }
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    QCOMPARE(messages.messages, QStringList{QString::fromStdString("无法读取配置文件：" + ini.string())});
    QTRY_VERIFY(w->findChildren<SettingsWindow*>().isEmpty());
    QCOMPARE(folder.kfIni(), withKey("p_dec=7"));
}

void SettingsWindowTest::aDeletedSettingsFileEndsTheProgram_data() {
    QTest::addColumn<QString>("when");
    // These words are the helper's argument. It compares for "save" and "jcgx"; "open" takes the
    // remaining branch.
    QTest::newRow("opening the window") << "open";
    QTest::newRow("saving") << "save";
    QTest::newRow("checking for updates") << "jcgx";
}

void SettingsWindowTest::aDeletedSettingsFileEndsTheProgram() {
    // The whole program in a process of its own (see settings_exit_helper.cpp).
    QFETCH(QString, when);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of the environment but draws offscreen, so it needs no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(TALLYMERE_SETTINGS_EXIT_HELPER, {when});
    // The helper gives up by itself after 20 seconds, printing "still running" and exiting with
    // 20. Waiting 60 seconds lets that result arrive, so a program that fails to end is told apart
    // from a process that hangs.
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The entire output is compared, so a message printed twice, or any other one beside it, fails
    // too.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), QString("配置文件不存在\n"));
    // The helper returns 12 if kf.ini exists again at the end, so 0 also shows that the file was
    // not recreated.
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
