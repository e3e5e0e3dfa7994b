// Navigation, start page, settings at start and the page code written at exit.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

#include "config/settings.hpp"
#include "stats/fourfold.hpp"
#include "ui/icons.hpp"
#include "ui/report_pane.hpp"
#include "fake_service.hpp"
#include "ui_test_support.hpp"

using tallymere::MainWindow;

namespace {
// A complete kf.ini in which the given key lines replace the defaults.
std::string settings(const std::string& lines, const std::string& header = "[Options]") {
    std::string body = header + "\n";
    for (const char* key :
         {"test_dec=3", "p_dec=4", "proc_dec=2", "save_fun=0", "fun_num=1-1", "win_max=0", "toolbar=1"}) {
        const std::string name = std::string(key).substr(0, std::string(key).find('=') + 1);
        const std::size_t at = lines.find(name);
        body += at == std::string::npos ? std::string(key) + "\n" : lines.substr(at, lines.find('\n', at) - at + 1);
    }
    return body;
}
}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void functionActionsSelectPagesAndCodes_data();
    void functionActionsSelectPagesAndCodes();
    void fourFoldAlwaysReturnsToTheFourCellFormat();
    void chiSquarePKeepsTheReport();
    void startsOnTheRememberedPage();
    void unknownRememberedCodeLeavesTheInitialState();
    void settingsAtStart();
    void nonIntegerSettingIsReportedAndStartGoesOn();
    void exitWritesThePageCodeOnlyWhenRemembering();
    void opensWhereTheUserLeftIt();
    void menusAndToolBarsInTheirOrder();
    void menuTextsAreNotCut();
    void formatButtonsByKeyboard();
    void everyActionIsEnabled();
    void pagesAreMadeWhenFirstOpenedAndKeepTheirOrder();
    void aWindowRowOpensANewWindowEachTime();
    void onlineCommandsWithoutAServiceCannotConnect();
    void onlineCommandsLeaveTheWindowAnswering_data();
    void onlineCommandsLeaveTheWindowAnswering();
    void everyWidthKeepsThreeFifthsTheButtonsAndAWholeReport();
    void toolBarButtonsShowTheirImageAndTheirWholeCaption();
    void everyWindowHasTheProgramIcon();
};

void MainWindowTest::functionActionsSelectPagesAndCodes_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("status0");
    QTest::addColumn<QString>("status1");
    QTest::addColumn<QString>("focus");
    QTest::newRow("sgb") << "sgb"
                         << "sgbPage0"
                         << "1-1"
                         << "四格表法"
                         << "用于比较两个样本率(构成比)之间有无显著性差别。"
                         << "sgbgsEdit1";
    QTest::newRow("hcl") << "hcl"
                         << "kfhclPage1"
                         << "2"
                         << "行×列"
                         << "用于多个率(或构成比)的比较。"
                         << "SGrid1";
    QTest::newRow("pdzl") << "pdzl"
                          << "kfpdzlPage2"
                          << "3"
                          << "配对资料"
                          << "用于比较两个配对计数资料之间的差异性。"
                          << "pdzlEdit1";
    QTest::newRow("rrpdzl") << "rrpdzl"
                            << "kfrrPage3"
                            << "4"
                            << "R×R列联表"
                            << "R×R列联表用于计算多分类配对资料卡方检验"
                            << "SGrid2";
    QTest::newRow("pzjsq") << "pzjsq"
                           << "kfpzPage5"
                           << "5"
                           << "计算卡方p值"
                           << "已知卡方值和自由度，计算p值。"
                           << "kfpzEdit1";
    QTest::newRow("qqgl") << "qqgl"
                          << "fisherPage4"
                          << "6"
                          << "Fisher精确检验"
                          << "小样本或经过其它检验P值接近检验基准时使用。"
                          << "fisherEdit1";
    QTest::newRow("tjy") << "tjy"
                         << "jyPage1"
                         << "7"
                         << "t检验"
                         << "主要用于样本含量较小(例如n<30)，总体标准差σ未知的正态分布。"
                         << "";
    QTest::newRow("tjyhz") << "tjyhz"
                           << "tjyhzPage2"
                           << "10"
                           << "t检验(汇总数据)"
                           << "只有均数、标准差和样本量(没有原始数据)时，做单样本或两独立样本t检验。"
                           << "tjyhzEdit1";
    QTest::newRow("fjy") << "fjy"
                         << "jyPage1"
                         << "8"
                         << "F检验"
                         << "F检验又叫方差比率检验、方差齐性检验，检验两个样本方差是否有显著性差异。"
                         << "";
}

void MainWindowTest::functionActionsSelectPagesAndCodes() {
    QFETCH(QString, action);
    QFETCH(QString, page);
    QFETCH(QString, code);
    QFETCH(QString, status0);
    QFETCH(QString, status1);
    QFETCH(QString, focus);
    SettingsFolder folder;
    auto w = openWindow(folder);
    w->action("qqgl")->trigger();  // start somewhere else
    w->reportPane()->setjg("<html><body>old</body></html>");
    w->action(action.toUtf8().constData())->trigger();

    QWidget* shown = w->findChild<QWidget*>(page);
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    for (const char* name : {"sgb", "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "tjy", "fjy"})
        QCOMPARE(w->action(name)->isChecked(), action == name);
    QCOMPARE(QString::fromStdString(w->funNum()), code);
    QCOMPARE(w->statusText(0), status0);
    QCOMPARE(w->statusText(1), status1);
    if (!focus.isEmpty()) QCOMPARE(focusName(), focus);
    QCOMPARE(w->reportPane()->report().empty(), action != "pzjsq");
}

void MainWindowTest::fourFoldAlwaysReturnsToTheFourCellFormat() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    w->action("fslgs")->trigger();
    QCOMPARE(w->funNum(), std::string("1-3"));
    QCOMPARE(w->statusText(0), QString("四格表法"));  // formats leave the status alone
    QVERIFY(w->action("sgb")->isChecked());
    QVERIFY(!w->action("fslgs")->icon().isNull());
    QVERIFY(w->action("sgbgs")->icon().isNull());
    w->action("hcl")->trigger();
    w->action("sgb")->trigger();
    QCOMPARE(w->funNum(), std::string("1-1"));
    QVERIFY(w->findChild<QWidget*>("sgbPage0")->isVisible());
}

void MainWindowTest::chiSquarePKeepsTheReport() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    w->reportPane()->setjg("<html><body>kept</body></html>");
    w->action("pzjsq")->trigger();
    QCOMPARE(w->reportPane()->report(), std::string("<html><body>kept</body></html>"));
}

void MainWindowTest::startsOnTheRememberedPage() {
    SettingsFolder folder(settings("save_fun=1\nfun_num=7\n"));
    auto w = openWindow(folder);
    QVERIFY(w->findChild<QWidget*>("jyPage1")->isVisible());
    QVERIFY(w->action("tjy")->isChecked());

    SettingsFolder counts(settings("save_fun=1\nfun_num=1-2\n", "[options]"));
    auto w2 = openWindow(counts);
    QCOMPARE(QString::fromStdString(w2->funNum()), QString("1-2"));
    QVERIFY(w2->findChild<QWidget*>("sgbPage1")->isVisible());
    QCOMPARE(focusName(), QString("fssgsEdit1"));

    // The rank tests' page (code 9) comes back on the sheet with its own bands.
    SettingsFolder ranks(settings("save_fun=1\nfun_num=9\n"));
    auto w3 = openWindow(ranks);
    QVERIFY(w3->action("zhjyPage")->isChecked());
    QVERIFY(w3->findChild<QWidget*>("zhjytitlePage")->isVisible());
}

void MainWindowTest::unknownRememberedCodeLeavesTheInitialState() {
    SettingsFolder folder(settings("save_fun=1\nfun_num=99\n"));
    auto w = openWindow(folder);
    QVERIFY(w->action("sgb")->isChecked());
    QCOMPARE(w->statusText(0), QString());
    QCOMPARE(w->statusText(1), QString());
    QCOMPARE(w->funNum(), std::string("99"));
}

void MainWindowTest::settingsAtStart() {
    SettingsFolder folder(settings("test_dec=1\np_dec=-1\nproc_dec=5\ntoolbar=0\n", "[OPTIONS]") + "exact_p=1\n");
    auto w = openWindow(folder);
    QCOMPARE(w->decimals().test_dec, 1);
    QCOMPARE(w->decimals().p_dec, 4);
    QCOMPARE(w->decimals().proc_dec, 5);
    QVERIFY(w->decimals().exact_p);
    QVERIFY(!w->findChild<QWidget*>("topPanel1")->isVisible());

    SettingsFolder withoutKey(settings(""));
    QVERIFY(!openWindow(withoutKey)->decimals().exact_p);
}

void MainWindowTest::nonIntegerSettingIsReportedAndStartGoesOn() {
    RecordingSink messages;
    SettingsFolder folder(settings("test_dec=1\np_dec=x\nproc_dec=5\n") + "exact_p=1\n");
    auto w = openWindow(folder);
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(messages.messages[0].contains("x"));
    QCOMPARE(w->decimals().test_dec, 1);
    QCOMPARE(w->decimals().proc_dec, 2);  // read stopped before it
    QVERIFY(w->decimals().exact_p);  // the exact-p switch is read all the same
}

void MainWindowTest::exitWritesThePageCodeOnlyWhenRemembering() {
    const std::string before =
        "[Options]\r\ntest_dec=3\r\np_dec=4\r\nproc_dec=2\r\nsave_fun=1\r\nfun_num=1-1\r\n"
        "win_max=0\r\ntoolbar=1\r\n";
    SettingsFolder remembering(before);
    {
        auto w = openWindow(remembering);
        w->action("qqgl")->trigger();
        w->close();
    }
    std::string after = before;
    after.replace(after.find("fun_num=1-1"), 11, "fun_num=6");
    QCOMPARE(withoutWindowSection(remembering.kfIni()), after);

    const std::string yes = settings("save_fun=yes\n");
    SettingsFolder notRemembering(yes);
    {
        auto w = openWindow(notRemembering);
        QVERIFY(w->action("sgb")->isChecked());  // "yes" is not remembering
        w->action("qqgl")->trigger();
        w->close();
    }
    QCOMPARE(withoutWindowSection(notRemembering.kfIni()), yes);
}

// Size, place and splitter come back from the last exit; the maximised state
// is win_max's alone; a place on no present screen gives the centred default.
void MainWindowTest::opensWhereTheUserLeftIt() {
    SettingsFolder folder;
    const QRect placed(40, 30, 1100, 650);
    QList<int> sizes;
    {
        auto w = openWindow(folder);
        w->setGeometry(placed);
        auto* splitter = w->findChild<QSplitter*>("Splitter1");
        splitter->setSizes({500, 595});
        sizes = splitter->sizes();
        w->close();
    }
    QVERIFY(folder.kfIni().find("[Window]") != std::string::npos);
    {
        auto w = openWindow(folder);
        QCOMPARE(w->geometry(), placed);
        QCOMPARE(w->findChild<QSplitter*>("Splitter1")->sizes(), sizes);
        w->setWindowState(Qt::WindowMaximized);  // maximised at exit, but not by win_max
        w->close();
    }
    {
        auto w = openWindow(folder);
        QVERIFY(!w->isMaximized());
        QCOMPARE(w->geometry(), placed);
        w->close();
    }

    // Left on a monitor that is no longer there.
    QWidget elsewhere;
    elsewhere.setGeometry(5000, 4000, 1100, 650);
    tallymere::config::writeWindowGeometry(folder.path(), {elsewhere.saveGeometry().toBase64().toStdString(), ""});
    auto w = openWindow(folder);
    SettingsFolder fresh;
    QCOMPARE(w->geometry(), openWindow(fresh)->geometry());  // the centred default
    QVERIFY(w->geometry() != QRect(5000, 4000, 1100, 650));
}

namespace {
// The action names of a menu or tool bar, "-" for a separator.
QStringList names(const QList<QAction*>& actions) {
    QStringList out;
    for (const QAction* a : actions) out << (a->isSeparator() ? QString("-") : a->objectName());
    return out;
}
}  // namespace

void MainWindowTest::menusAndToolBarsInTheirOrder() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    const QList<QAction*> menus = w->menuBar()->actions();
    QCOMPARE(menus.size(), 5);
    const std::pair<QString, QStringList> expectedMenus[] = {
        {"文件(&F)",
         {"openData", "saveData", "saveDataAs", "-", "recentData1", "recentData2", "recentData3", "recentData4",
          "recentData5", "-", "tch"}},
        {"检验(&T)", {"sgb",        "hcl",          "pdzl",        "rrpdzl",      "pzjsq", "-",   "qqgl",
                      "tjy",        "dybtjyMenu",   "dlybtjyMenu", "pdybtjyMenu", "tjyhz", "fjy", "zhjyPage",
                      "fhzhjyMenu", "pdfhzhjyMenu", "lybzhjyMenu", "kwjyMenu",    "pljs",  "-",   "kfzb",
                      "tzb",        "fzb",          "tjzb",        "-",           "tch"}},
        {"工具(&O)", {"shz"}},
        {"更新(&U)", {"jcgx"}},
        {"帮助(&H)", {"bzh", "gy"}},
    };
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(menus[i]->text(), expectedMenus[i].first);
        QCOMPARE(names(menus[i]->menu()->actions()), expectedMenus[i].second);
    }
    const std::pair<const char*, QStringList> expectedBars[] = {
        {"ToolBar1", {"sgb", "hcl", "pdzl", "rrpdzl", "pzjsq", "-", "qqgl", "tjy", "fjy", "-", "pljs"}},
        {"ToolBar3", {"shz", "tch"}},
        {"ToolBar6", {"kfzb", "tzb", "fzb"}},
        {"ToolBar2", {"sgbgs", "fssgs", "fslgs"}},
    };
    for (const auto& [bar, actions] : expectedBars) {
        auto* toolBar = w->findChild<QToolBar*>(bar);
        QVERIFY2(toolBar, bar);
        QCOMPARE(names(toolBar->actions()), actions);
    }
    QCOMPARE(w->action("sgb")->iconText(), QString("  四格表  "));
    QCOMPARE(w->action("rrpdzl")->iconText(), QString("R×R列联表"));
}

// Every menu item has room for its whole text (a cut one reads "在线帮⋯H)").
void MainWindowTest::menuTextsAreNotCut() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    for (QAction* top : w->menuBar()->actions()) {
        QMenu* menu = top->menu();
        menu->ensurePolished();
        menu->adjustSize();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QString shown = QString(a->text()).remove('&');
            const QRect room = menu->actionGeometry(a);
            QVERIFY2(room.width() >= menu->fontMetrics().horizontalAdvance(shown),
                     qPrintable(shown + ": " + QString::number(room.width())));
        }
    }
    // The file menu ends with 退出 too, the same command as in 检验.
    QMenu* file = w->findChild<QMenu*>("fileMenu");
    QCOMPARE(file->actions().last(), w->action("tch"));
    QCOMPARE(w->action("tch")->text(), QString("退出(&X)"));
}

// The four-fold formats are reached by Tab and Space and by Alt with their
// access keys, as well as by the mouse.
void MainWindowTest::formatButtonsByKeyboard() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    w->action("sgb")->trigger();
    auto* bar = w->findChild<QToolBar*>("ToolBar2");
    QList<QWidget*> buttons;
    for (const char* name : {"sgbgs", "fssgs", "fslgs"}) {
        QWidget* b = bar->widgetForAction(w->action(name));
        QVERIFY2(b && (b->focusPolicy() & Qt::TabFocus), name);
        buttons << b;
    }
    const struct {
        Qt::Key key;
        const char* code;
    } keys[] = {{Qt::Key_2, "1-2"}, {Qt::Key_3, "1-3"}, {Qt::Key_1, "1-1"}};
    for (const auto& k : keys) {
        QTest::keyClick(w.get(), k.key, Qt::AltModifier);
        QTRY_COMPARE(w->funNum(), std::string(k.code));  // an access key presses the button briefly, then clicks
    }
    buttons[0]->setFocus();
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), buttons[1]);
    QTest::keyClick(buttons[1], Qt::Key_Space);
    QTRY_COMPARE(w->funNum(), std::string("1-2"));
}

void MainWindowTest::everyActionIsEnabled() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    for (const char* name : {"sgb",   "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "tjy", "fjy", "sgbgs", "fssgs",
                             "fslgs", "tch", "jcgx", "bzh",    "pljs",  "kfzb", "tzb", "fzb", "shz",   "gy"})
        QVERIFY2(w->action(name)->isEnabled(), name);
}

void MainWindowTest::pagesAreMadeWhenFirstOpenedAndKeepTheirOrder() {
    SettingsFolder folder(settings("save_fun=1\nfun_num=6\n"));
    auto w = openWindow(folder);
    QVERIFY(w->findChild<QWidget*>("fisherPage4"));
    for (const char* page : {"sgbPage0", "kfhclPage1", "kfrrPage3", "jyPage1"})
        QVERIFY2(!w->findChild<QWidget*>(page), page);

    // Opened later, a page still takes its own place in the notebook.
    w->action("hcl")->trigger();
    w->action("sgb")->trigger();
    auto* kfNotebook1 = w->findChild<QStackedWidget*>("kfNotebook1");
    QCOMPARE(kfNotebook1->indexOf(w->findChild<QWidget*>("kfsgbPage0")), 0);
    QCOMPARE(kfNotebook1->indexOf(w->findChild<QWidget*>("kfhclPage1")), 1);
    QCOMPARE(kfNotebook1->indexOf(w->findChild<QWidget*>("fisherPage4")), 2);
    QVERIFY(w->findChild<QWidget*>("sgbPage0")->isVisible());

    // An unknown remembered code still shows the four-cell page, without running it.
    SettingsFolder unknown(settings("save_fun=1\nfun_num=99\n"));
    auto w2 = openWindow(unknown);
    QVERIFY(w2->findChild<QWidget*>("sgbPage0")->isVisible());
    QCOMPARE(w2->statusText(0), QString());
}

void MainWindowTest::aWindowRowOpensANewWindowEachTime() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    const tallymere::FunctionEntry row{
        .action = "probe",
        .caption = "probe",
        .role = tallymere::Role::Window,
        .shownIn = {},
        .window = [](MainWindow& main) -> QWidget* { return new QLabel("probe", &main); }};
    w->openFunction(row);
    w->openFunction(row);
    QList<QLabel*> windows = w->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    windows.removeIf([](QLabel* l) { return l->text() != "probe"; });
    QCOMPARE(windows.size(), 2);
    for (QLabel* window : windows) {
        QVERIFY(window->isWindow());
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
    }
    QVERIFY(w->isEnabled());  // the main window goes on working
    QPointer<QLabel> first = windows[0];
    first->close();
    QTRY_VERIFY(first.isNull());  // closing destroys it
    QVERIFY(windows[1]->isVisible());
}

void MainWindowTest::onlineCommandsWithoutAServiceCannotConnect() {
    // The default kf.ini names no service: both commands give up after their
    // reachability test with their own "cannot connect" message.
    RecordingSink messages;
    SettingsFolder folder;
    auto w = openWindow(folder);
    w->action("jcgx")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 1, 10000);
    w->action("bzh")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 2, 10000);
    QCOMPARE(messages.messages, (QStringList{"不能连接服务器2", "不能连接服务器"}));
}

// 检查更新 and 在线帮助 against the local test server, which answers the
// reachability probe and then stays silent: the command returns at once and
// the window goes on (a silent server once froze it for the whole time-out),
// with the busy cursor and a box whose 取消 or Esc ends the wait with nothing
// shown; closing the window while it waits is safe.
void MainWindowTest::onlineCommandsLeaveTheWindowAnswering_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("end");
    QTest::newRow("检查更新, Esc") << "jcgx"
                                   << "Esc";
    QTest::newRow("在线帮助, 取消") << "bzh"
                                    << "取消";
    QTest::newRow("检查更新, the window closed") << "jcgx"
                                                 << "close";
}

void MainWindowTest::onlineCommandsLeaveTheWindowAnswering() {
    QFETCH(QString, command);
    QFETCH(QString, end);
    FakeService fake(FakeService::probeThen(FakeAnswer::silent()));
    SettingsFolder folder(SettingsFolder::defaultBody() + "[Online]\r\nscheme=http\r\nhost=127.0.0.1\r\nport=" +
                          std::to_string(fake.port()) + "\r\nuser=u\r\npassword=p\r\ntimeout_ms=600000\r\n");
    RecordingSink sink;
    auto w = openWindow(folder);
    QElapsedTimer t;
    t.start();
    w->action(qPrintable(command))->trigger();
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QPointer<QProgressDialog> box = w->findChild<QProgressDialog*>("onlineWait");
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);  // the probe, then the query that waits

    // The window answers meanwhile: it moves to another page.
    w->action("pzjsq")->trigger();
    QTest::qWait(200);
    QVERIFY(box && box->isVisible());

    if (end == "Esc") {
        QTest::keyClick(box, Qt::Key_Escape);
    } else if (end == "取消") {
        QPushButton* cancel = box->findChild<QPushButton*>();
        QVERIFY(cancel && cancel->text() == "取消");
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
        QVERIFY(w->close());
        w.reset();
    }
    QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY(box.isNull());
    QTest::qWait(300);
    QVERIFY(sink.messages.isEmpty());
}

// From the narrowest window the user can make on: the pages keep three
// fifths of the width, no tool bar button hides behind the tool bar's arrow,
// and the report pane shows a whole report table without scrolling sideways.
void MainWindowTest::everyWidthKeepsThreeFifthsTheButtonsAndAWholeReport() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    // Every page made: the narrowest width holds for all of them.
    for (const char* name : {"sgb", "fssgs", "fslgs", "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "tjy", "fjy", "sgb"})
        w->action(name)->trigger();
    w->reportPane()->setjg(tallymere::sgbkf({30, 10, 8, 12}, {}));
    const QWidget* left = w->findChild<QWidget*>("leftPanel1");
    QTextFrame* root = w->reportPane()->document()->rootFrame();
    QTextTable* table = nullptr;
    for (QTextFrame* f : root->childFrames())
        if (!table) table = qobject_cast<QTextTable*>(f);
    QVERIFY(table);

    w->resize(1, 1);  // as narrow and low as the window allows
    QTRY_COMPARE(w->size(), w->minimumSize());
    const int narrowest = w->width();
    qreal fullWidth = -1;  // the table's width in the widest window
    for (const int width : {1283, 1000, narrowest + 4, narrowest + 2, narrowest + 1, narrowest}) {
        w->resize(width, w->minimumHeight());
        QTRY_COMPARE(w->width(), width);
        QCOMPARE(left->width(), width * 3 / 5);
        for (const char* name : {"ToolBar1", "ToolBar3", "ToolBar6", "ToolBar2"}) {
            auto* bar = w->findChild<QToolBar*>(name);
            for (QAction* a : bar->actions()) {
                if (a->isSeparator()) continue;
                const QWidget* button = bar->widgetForAction(a);
                QVERIFY2(button && button->isVisible(),
                         qPrintable(QString("%1 %2 at %3").arg(name, a->objectName()).arg(width)));
                QVERIFY(bar->rect().contains(button->geometry()));
            }
            const auto* arrow = bar->findChild<QWidget*>("qt_toolbar_ext_button");
            QVERIFY2(!arrow || !arrow->isVisible(), name);
        }
        tallymere::ui::ReportPane* pane = w->reportPane();
        QVERIFY(pane->width() >= 315);
        const QRectF shown = pane->document()->documentLayout()->frameBoundingRect(table);
        if (fullWidth < 0) fullWidth = shown.width();
        QCOMPARE(shown.width(), fullWidth);  // not squeezed
        QVERIFY2(shown.left() >= 0 && shown.right() <= pane->viewport()->width(),
                 qPrintable(QString("table %1..%2 in %3 at %4")
                                .arg(shown.left())
                                .arg(shown.right())
                                .arg(pane->viewport()->width())
                                .arg(width)));
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
    }
}

namespace {
// True when the icon draws something at the size: an image that failed to
// load (a missing SVG plugin, a broken file) gives nothing or a blank.
bool draws(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}
}  // namespace

void MainWindowTest::toolBarButtonsShowTheirImageAndTheirWholeCaption() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    // The specified 860 pixels, or the narrowest width that shows every
    // button with its image and whole caption where that is more.
    QCOMPARE(w->width(), std::max(860, w->minimumWidth()));
    const struct {
        const char* bar;
        QSize least;  // the buttons' specified size
    } bars[] = {{"ToolBar1", {65, 32}}, {"ToolBar3", {70, 32}}, {"ToolBar6", {55, 28}}};
    for (const auto& [bar, least] : bars) {
        auto* toolBar = w->findChild<QToolBar*>(bar);
        QCOMPARE(toolBar->iconSize(), QSize(16, 16));
        for (QAction* a : toolBar->actions()) {
            if (a->isSeparator()) continue;
            const QByteArray name = a->objectName().toUtf8();
            QVERIFY2(draws(a->icon(), 16), name);
            auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(a));
            QVERIFY2(button && button->isVisible(), name);  // none pushed into the overflow menu
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
            QVERIFY2(button->width() >= least.width(), name);
            QVERIFY2(bar == std::string_view("ToolBar6") ? button->height() >= least.height()
                                                         : button->height() == least.height(),
                     name);
            // Room for the image and the whole caption beside it, its blanks
            // included (a caption that does not fit is elided, blanks and all).
            const QString caption = a->iconText();
            // The image, Qt's 4 px gap beside it, the caption, a 2 px frame on each side.
            const int content = 16 + 4 + button->fontMetrics().horizontalAdvance(caption) + 2 * 2;
            QVERIFY2(button->width() >= content,
                     name + " " + QByteArray::number(button->width()) + " < " + QByteArray::number(content));
        }
    }
    // The menus keep their check marks: images show on the tool bars only.
    QVERIFY(!w->action("sgb")->isIconVisibleInMenu());
}

void MainWindowTest::everyWindowHasTheProgramIcon() {
    SettingsFolder folder;
    auto w = openWindow(folder);
    const QImage program = tallymere::ui::programIcon().pixmap(32, 32).toImage();
    QVERIFY(draws(tallymere::ui::programIcon(), 32));
    QCOMPARE(w->windowIcon().pixmap(32, 32).toImage(), program);
    // Windows opened later get it too.
    for (const char* name : {"shz", "gy"}) {
        w->action(name)->trigger();
        QWidget* opened = nullptr;
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isWindow() && child->isVisible()) opened = child;
        QVERIFY2(opened, name);
        QCOMPARE(opened->windowIcon().pixmap(32, 32).toImage(), program);
        opened->close();
    }
    QVERIFY(draws(tallymere::ui::copyIcon(), 16));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
