// The rank tests on the sample data sheet and their T tables window, driven
// through the main window's actions, the bands' objectNames and keys.
// Reference values: R's wilcox.test and kruskal.test, and exact p-values
// with ties by full enumeration (tools/rank_reference/enumerate.py).

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "ui/critical_tables_window.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"
#include "ui_test_support.hpp"

using tallymere::ui::CriticalTablesWindow;
using tallymere::ui::CriticalTableView;

class RankTestPageTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        messages = std::make_unique<RecordingSink>();
        SheetWindow opened = openSheetWindow(folder);
        window = std::move(opened.window);
        sheet = opened.sheet;
        QVERIFY(opened.page && sheet);
    }
    void cleanup() {
        window.reset();
        messages.reset();
    }

    void enteringShowsTheBandsAndF9Computes();
    void everyTestFromItsMenuEntry_data();
    void everyTestFromItsMenuEntry();
    void refusedInputsGoToTheMessageSeam();
    void simulatedKruskalWallisRunsAsideAndCancels();
    void tTablesWindow();

private:
    QString report() const { return QString::fromStdString(window->reportPane()->report()); }
    bool simulating() const { return window->findChild<QProgressDialog*>("kwSimulationProgress") != nullptr; }
    template <class W>
    W* child(const char* name) const {
        W* w = window->findChild<W*>(name);
        if (!w) qWarning("no %s", name);
        return w;
    }
    void paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        sheet->setFocus();
        sheet->setCurrentCell(1, 1);
        QTest::keyClick(sheet, Qt::Key_V, Qt::ControlModifier);
    }

    SettingsFolder folder;
    std::unique_ptr<RecordingSink> messages;
    std::unique_ptr<tallymere::MainWindow> window;
    tallymere::ui::SampleSheetGrid* sheet = nullptr;
};

// R's paired example, then two samples with ties and a third column.
const QString kSheet =
    "x\ty\ta\tb\tc\r\n"
    "1.83\t0.878\t2\t4\t5\r\n"
    "0.50\t0.647\t3\t6\t6\r\n"
    "1.62\t0.598\t3\t7\t7\r\n"
    "2.48\t2.05\t5\t7\t8\r\n"
    "1.68\t1.06\t6\t8\t9\r\n"
    "1.88\t1.29\t6\t9\t9\r\n"
    "1.55\t1.06\t6\t9\t10\r\n"
    "3.06\t3.14\t9\t10\t11\r\n"
    "1.30\t1.29\t\t12\t\r\n";

void RankTestPageTest::enteringShowsTheBandsAndF9Computes() {
    window->action("zhjyPage")->trigger();
    QCOMPARE(child<QStackedWidget>("gridtitleNotebook1")->currentWidget()->objectName(), QString("zhjytitlePage"));
    QCOMPARE(child<QStackedWidget>("gridtoolbarNotebook1")->currentWidget()->objectName(), QString("zhjytoolbarPage"));
    QVERIFY(child<QLineEdit>("zhjyEdit1")->isVisible());
    QVERIFY(!child<QComboBox>("zhjyComboBox2")->isVisible());
    QVERIFY(report().isEmpty() || !report().contains("<tr>"));
    paste(kSheet);
    // Signed-rank of x against 1.5, typed into the test value, F9 on the sheet.
    QLineEdit* value = child<QLineEdit>("zhjyEdit1");
    value->setText("1.5");
    sheet->setFocus();
    QTest::keyClick(sheet, Qt::Key_F9);
    QVERIFY2(report().contains("Wilcoxon符号秩检验(单样本)"), qPrintable(report()));
    QVERIFY2(report().contains("非零差值数n</td><td colspan=\"2\">9</td>"), qPrintable(report()));
    // Enter in the test value computes too.
    window->reportPane()->clearjg();
    value->setFocus();
    QTest::keyClick(value, Qt::Key_Return);
    QVERIFY(report().contains("Wilcoxon符号秩检验(单样本)"));
    QVERIFY(messages->messages.isEmpty());
    // Leaving for the t test and coming back keeps the chosen test and the data.
    window->action("tjy")->trigger();
    window->action("zhjyPage")->trigger();
    QCOMPARE(QString::fromStdString(sheet->cells().cell(1, 2)), QString("1.83"));
}

void RankTestPageTest::everyTestFromItsMenuEntry_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("first");  // picker indices
    QTest::addColumn<int>("second");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("paired: R's wilcox.test V = 40, p = 0.0391")
        << "pdfhzhjyMenu" << 0 << 1
        << QStringList{"T+ / T-</td><td width=\"105\">40</td><td width=\"105\">5</td>",
                       "p(双侧,精确)</td><td colspan=\"2\">0.0391</td>",
                       "p值范围</td><td colspan=\"2\">0.02&lt;p≤0.05</td>"};
    QTest::newRow("rank-sum with ties: enumeration gives 0.0156")
        << "lybzhjyMenu" << 2 << 3
        << QStringList{"U</td><td colspan=\"2\">11.5</td>", "p(双侧,精确)</td><td colspan=\"2\">0.0156</td>"};
    QTest::newRow("Kruskal-Wallis over C3 to C5, simulated p")
        << "kwjyMenu" << 2 << 4
        << QStringList{"Kruskal-Wallis H检验", "自由度</td><td colspan=\"4\">2</td>", "p(蒙特卡罗模拟100万次)"};
}

void RankTestPageTest::everyTestFromItsMenuEntry() {
    QFETCH(QString, action);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QStringList, rows);
    paste(kSheet);
    window->action(action.toUtf8().constData())->trigger();
    child<QComboBox>("zhjyComboBox1")->setCurrentIndex(first);
    child<QComboBox>("zhjyComboBox2")->setCurrentIndex(second);
    child<QToolButton>("jszhjyButton1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!simulating(), 120000);  // the simulated p comes from a worker thread
    for (const QString& row : rows) QVERIFY2(report().contains(row), qPrintable(row + "\n" + report()));
    QVERIFY(messages->messages.isEmpty());
}

// The simulated p of H runs off the window's thread with a progress dialog:
// 取消 keeps the report shown before and says so in the status line; left
// alone, the report comes when the simulation ends. R's kruskal.test on C3
// to C5: H = 7.4876, df = 2.
void RankTestPageTest::simulatedKruskalWallisRunsAsideAndCancels() {
    paste(kSheet);
    window->action("kwjyMenu")->trigger();
    child<QComboBox>("zhjyComboBox1")->setCurrentIndex(2);
    child<QComboBox>("zhjyComboBox2")->setCurrentIndex(4);
    const std::string before = "<html><body>kept</body></html>";
    window->reportPane()->setjg(before);
    QTest::keyClick(sheet, Qt::Key_F9);
    QVERIFY(simulating());
    auto* progress = child<QProgressDialog>("kwSimulationProgress");
    QCOMPARE(progress->labelText(), QString("正在计算蒙特卡罗模拟p值(100万次)…"));
    auto* cancel = progress->findChild<QPushButton*>();
    QCOMPARE(cancel->text(), QString("取消"));
    cancel->click();
    QTRY_VERIFY(!simulating());
    QVERIFY2(window->statusBar()->currentMessage().contains("已取消"),
             qPrintable(window->statusBar()->currentMessage()));
    QTest::qWait(500);  // a result of the stopped run would have arrived by now
    QCOMPARE(window->reportPane()->report(), before);

    // Again, left to finish.
    QTest::keyClick(sheet, Qt::Key_F9);
    QVERIFY(simulating());
    QTRY_VERIFY_WITH_TIMEOUT(!simulating(), 120000);
    QVERIFY2(report().contains("p(蒙特卡罗模拟100万次)"), qPrintable(report()));
    QVERIFY2(report().contains(">7.488<"), qPrintable(report()));
    QVERIFY(messages->messages.isEmpty());
}

void RankTestPageTest::refusedInputsGoToTheMessageSeam() {
    paste(kSheet);
    window->action("kwjyMenu")->trigger();
    child<QComboBox>("zhjyComboBox1")->setCurrentIndex(0);
    child<QComboBox>("zhjyComboBox2")->setCurrentIndex(1);  // two columns only
    child<QToolButton>("jszhjyButton1")->click();
    QCOMPARE(messages->messages, QStringList{"Kruskal-Wallis检验需要3至10列样本。"});
    QVERIFY(!report().contains("<tr>"));
    messages->messages.clear();
    window->action("pdfhzhjyMenu")->trigger();
    child<QComboBox>("zhjyComboBox1")->setCurrentIndex(2);  // 8 values against 9
    child<QComboBox>("zhjyComboBox2")->setCurrentIndex(3);
    child<QToolButton>("jszhjyButton1")->click();
    QCOMPARE(messages->messages, QStringList{"两列行数不一致，不能计算配对资料的符号秩检验。"});
}

void RankTestPageTest::tTablesWindow() {
    window->action("tjzb")->trigger();
    const QList<CriticalTablesWindow*> all = window->findChildren<CriticalTablesWindow*>();
    QVERIFY(!all.isEmpty());
    CriticalTablesWindow* w = all.last();
    auto* signedGrid = w->findChild<CriticalTableView*>("tjzbStringGrid1");
    auto* sumGrid = w->findChild<CriticalTableView*>("tjzbStringGrid2");
    QVERIFY(signedGrid && sumGrid);
    QVERIFY(signedGrid->isVisible());
    // Published tables: n = 10 at 0.05: 8; n1 = n2 = 10 at 0.05: 78～132.
    QCOMPARE(signedGrid->model()->index(6, 2).data().toString(), QString("8～47"));
    QCOMPARE(sumGrid->model()->index(89, 3).data().toString(), QString("78～132"));
    QVERIFY(w->findChild<QLabel*>("tjzbLabel1")->text().contains("T等于界值或在范围之外，p≤α"));
    w->findChild<QTabWidget*>("tjzbPageControl1")->setCurrentIndex(1);
    QVERIFY(sumGrid->isVisible());
    w->close();
}

QTEST_MAIN(RankTestPageTest)
#include "rank_test_page_test.moc"
