// The t test from summary statistics, driven through the main window's
// action, the page's objectNames and keys. Its report must equal the data
// sheet's t test on data with those statistics, minimum and maximum aside;
// the data and R 4.2.2's t.test on it are the independent reference:
//   x = 8 9 12 15 16 18 (mean 13, SD 4), t.test(x, mu = 10): t = 1.8371, df = 5,
//     95 % CI 8.802257 to 17.197743;
//   y = 5 6 7 10 12 15 22 (mean 11, SD 6), t.test(x, y, var.equal = TRUE):
//     t = 0.693, df = 11; t.test(x, y): t = 0.71568, df = 10.46.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "stats/text_grid.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/string_grid.hpp"
#include "ui_test_support.hpp"

class SummaryTTestPageTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        messages = std::make_unique<RecordingSink>();
        SheetWindow opened = openSheetWindow(folder);
        window = std::move(opened.window);
        sheet = opened.sheet;
        QVERIFY(opened.page && sheet);
        window->action("tjyhz")->trigger();
    }
    void cleanup() {
        window.reset();
        messages.reset();
    }

    void oneSampleByKeyboardEqualsTheSheet_data();
    void oneSampleByKeyboardEqualsTheSheet();
    void twoSamplesByKeyboardEqualsTheSheet_data();
    void twoSamplesByKeyboardEqualsTheSheet();
    void refusedFieldsAreNamedAndFocused_data();
    void refusedFieldsAreNamedAndFocused();
    void modesTabOrderAndClear();

private:
    QString report() const { return QString::fromStdString(window->reportPane()->report()); }
    QLineEdit* edit(int i) const { return lineEdit(window.get(), qPrintable(QString("tjyhzEdit%1").arg(i))); }
    // The report without the rows that only data have.
    static QString withoutMinMax(QString html) {
        return html.remove(QRegularExpression("<tr>(?:(?!</tr>).)*(?:最小值|最大值)(?:(?!</tr>).)*</tr>"));
    }
    void fillColumn(int col, const QString& name, const QStringList& values) {
        tallymere::TextGrid& g = sheet->sheetModel()->grid();
        g.setCell(col, 1, name.toStdString());
        for (int i = 0; i < values.size(); ++i) g.setCell(col, 2 + i, values[i].toStdString());
        sheet->sheetModel()->allCellsChanged();
    }
    // The sheet's t test report in one of its modes on columns 1 (and 2).
    QString sheetReport(const char* mode, const QString& testValue) {
        window->action(mode)->trigger();
        if (!testValue.isEmpty()) lineEdit(window.get(), "tjyEdit1")->setText(testValue);
        window->action("jstjy")->trigger();
        return report();
    }

    SettingsFolder folder;
    std::unique_ptr<RecordingSink> messages;
    std::unique_ptr<tallymere::MainWindow> window;
    tallymere::ui::SampleSheetGrid* sheet = nullptr;
};

const QStringList kX{"8", "9", "12", "15", "16", "18"};
const QStringList kY{"5", "6", "7", "10", "12", "15", "22"};

void SummaryTTestPageTest::oneSampleByKeyboardEqualsTheSheet_data() {
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("rows");  // from R's t.test, as the report rounds them
    QTest::newRow("t and its range") << false
                                     << QStringList{"t</td><td width=\"105\">1.837<",
                                                    "自由度</td><td width=\"105\">5<"};
    QTest::newRow("exact p and the interval of the mean")
        << true << QStringList{"t</td><td width=\"105\">1.837<", "0.1256", "8.8～17.2"};
}

void SummaryTTestPageTest::oneSampleByKeyboardEqualsTheSheet() {
    QFETCH(bool, exact);
    QFETCH(QStringList, rows);
    window->setExactP(exact);
    QCOMPARE(focusName(), QString("tjyhzEdit1"));
    // Mean, SD, n, then μ0: Enter in μ0 computes.
    for (const char* value : {"13", "4", "6", "10"}) typeIntoFocus(value, Qt::Key_Return);
    const QString summary = report();
    QVERIFY(messages->messages.isEmpty());
    for (const QString& row : rows) QVERIFY2(summary.contains(row), qPrintable(row + "\n" + summary));
    QVERIFY(!summary.contains("最小值"));
    QCOMPARE(focusName(), QString("tjyhzEdit1"));  // ready for the next exercise

    fillColumn(1, "样本", kX);
    const QString data = sheetReport("dybtjyMenu", "10");
    QVERIFY(data.contains("最小值"));
    QCOMPARE(summary, withoutMinMax(data));
    // F9 on the page computes the same again.
    window->action("tjyhz")->trigger();
    window->reportPane()->clearjg();
    QTest::keyClick(edit(2), Qt::Key_F9);
    QCOMPARE(report(), summary);
}

void SummaryTTestPageTest::twoSamplesByKeyboardEqualsTheSheet_data() {
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("t and t'") << false << QStringList{"0.693", "0.716", ">11<", ">10<"};
    QTest::newRow("exact p and intervals")
        << true << QStringList{"0.693", "0.5027", "0.4899", "-4.35～8.35", "-4.19～8.19"};
}

void SummaryTTestPageTest::twoSamplesByKeyboardEqualsTheSheet() {
    QFETCH(bool, exact);
    QFETCH(QStringList, rows);
    window->setExactP(exact);
    // The choice of test by its access key.
    QTest::keyClick(edit(1), Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY(window->findChild<QRadioButton*>("tjyhzRadioButton2")->isChecked());  // a mnemonic clicks late
    QCOMPARE(focusName(), QString("tjyhzEdit1"));
    // Sample 1, then sample 2: Enter in the size of sample 2 computes.
    for (const char* value : {"13", "4", "6", "11", "6", "7"}) typeIntoFocus(value, Qt::Key_Return);
    const QString summary = report();
    QVERIFY2(messages->messages.isEmpty(), qPrintable(messages->messages.join('\n')));
    for (const QString& row : rows) QVERIFY2(summary.contains(row), qPrintable(row + "\n" + summary));

    fillColumn(1, "样本1", kX);
    fillColumn(2, "样本2", kY);
    QCOMPARE(summary, withoutMinMax(sheetReport("dlybtjyMenu", "")));
}

void SummaryTTestPageTest::refusedFieldsAreNamedAndFocused_data() {
    QTest::addColumn<bool>("two");
    QTest::addColumn<QStringList>("fields");  // edits 1…6 (two samples) or 1, 2, 3, 7
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    QTest::newRow("SD 0 of the one sample")
        << false << QStringList{"13", "0", "6", "10"} << "标准差=0,不能计算t检验。" << 2;
    QTest::newRow("negative SD") << false << QStringList{"13", "-4", "6", "10"}
                                 << "标准差不能为负数，请输入不小于0的标准差。" << 2;
    QTest::newRow("n of 1") << false << QStringList{"13", "4", "1", "10"}
                            << "样本量应为不小于2的整数，请输入该样本的例数。" << 3;
    QTest::newRow("n of sample 2 not whole") << true << QStringList{"13", "4", "6", "11", "6", "7.5"}
                                             << "样本量2应为不小于2的整数，请输入该样本的例数。" << 6;
    QTest::newRow("SD 2 empty") << true << QStringList{"13", "4", "6", "11", "", "7"} << "请输入标准差2。" << 5;
    QTest::newRow("mean not a number") << true << QStringList{"13", "4", "6", "11a", "6", "7"}
                                       << "均数2：“11a”不是有效的数值。" << 4;
    QTest::newRow("no test value") << false << QStringList{"13", "4", "6", ""} << "请输入检验值" << 7;
}

void SummaryTTestPageTest::refusedFieldsAreNamedAndFocused() {
    QFETCH(bool, two);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(int, focus);
    if (two) window->findChild<QRadioButton*>("tjyhzRadioButton2")->click();
    const int edits[] = {1, 2, 3, two ? 4 : 7, 5, 6};
    for (int i = 0; i < fields.size(); ++i) edit(edits[i])->setText(fields[i]);
    window->reportPane()->setjg("<html><body>old</body></html>");
    window->findChild<QToolButton*>("jstjyhzButton1")->click();
    QCOMPARE(messages->messages, QStringList{message});
    QCOMPARE(focusName(), QString("tjyhzEdit%1").arg(focus));
    QVERIFY(!report().contains("old") && !report().contains("自由度"));
}

void SummaryTTestPageTest::modesTabOrderAndClear() {
    // One sample: the edits of sample 2 are off, μ0 is on; two samples the other way.
    for (int i : {4, 5, 6}) QVERIFY(!edit(i)->isEnabled());
    QVERIFY(edit(7)->isEnabled());
    typeIntoFocus("", Qt::Key_Tab);
    typeIntoFocus("", Qt::Key_Tab);
    QCOMPARE(focusName(), QString("tjyhzEdit3"));
    typeIntoFocus("", Qt::Key_Tab);
    QCOMPARE(focusName(), QString("tjyhzEdit7"));  // past the edits that are off
    window->findChild<QRadioButton*>("tjyhzRadioButton2")->click();
    for (int i : {4, 5, 6}) QVERIFY(edit(i)->isEnabled());
    QVERIFY(!edit(7)->isEnabled());
    QCOMPARE(focusName(), QString("tjyhzEdit1"));
    for (const char* value : {"13", "4", "6"}) typeIntoFocus(value, Qt::Key_Return);
    QCOMPARE(focusName(), QString("tjyhzEdit4"));  // Enter moves on to sample 2
    typeIntoFocus("", Qt::Key_Up);
    QCOMPARE(focusName(), QString("tjyhzEdit3"));
    // Status line and page code of the function.
    QCOMPARE(window->findChild<QWidget*>("tjyhzPage2")->isVisible(), true);
    // Clear empties every edit, focuses the first and clears the pane.
    window->reportPane()->setjg("<html><body>old</body></html>");
    window->findChild<QToolButton*>("qctjyhzButton1")->click();
    for (int i = 1; i <= 7; ++i) QVERIFY(edit(i)->text().isEmpty());
    QCOMPARE(focusName(), QString("tjyhzEdit1"));
    QVERIFY(!report().contains("old"));
}

QTEST_MAIN(SummaryTTestPageTest)
#include "summary_ttest_page_test.moc"
