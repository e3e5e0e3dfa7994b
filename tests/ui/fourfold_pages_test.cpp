// The four-fold input pages, the Fisher page and the chi-square p page,
// driven through the keyboard as a user would.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "report/htmlcopy.hpp"
#include "ui/report_pane.hpp"
#include "ui_test_support.hpp"

// Drives the contingency-table and chi-square p pages of a real main window by sending keys to
// whichever edit has the focus, then checks edit texts, focus position, recorded messages and the
// report pane. Each test gets a new window from init(), while one settings folder serves them all.
// Tests either type values with Return, which goes through the page's checks on leaving an edit,
// or set texts directly and trigger the compute action, which bypasses them. Markup placed in the
// pane beforehand shows whether a computation touched it. Tests that expect messages create their
// RecordingSink before the step that raises them.
class FourFoldPagesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and before each data row, so no typed text or
    // focus carries over from one to the next.
    void init() { window = openWindow(folder); }
    void cleanup() { window.reset(); }

    void fourCellPageByKeyboard();
    void upAndDownMoveAlongTheChain();
    void typingReplacesTheTextOfAnEditEnteredByKey();
    void conversionErrorShowsMessageAndEmptiesThePane();
    void faultKeepsTheTotalsWritten();
    void emptyCellComputesNothing();
    void countPageAndItsLeaveCheck();
    void countPageLeaveCheckWithEmptySampleSize();
    void countPageRefusesSilently();
    void ratePageAndItsLeaveCheck();
    void leaveChecksAcceptTheLimit_data();
    void leaveChecksAcceptTheLimit();
    void fisherPage();
    void chiSquarePPage();
    void clearButtons();
    void clickAnywhereInACellEditsIt();

private:
    QLineEdit* edit(const char* name) { return lineEdit(window.get(), name); }
    // The text as the pane displays it, as opposed to reportText(), which converts the stored
    // report to the tab-separated form with CRLF line ends.
    QString shownText() { return window->reportPane()->toPlainText(); }
    std::string reportText() { return tallymere::report::reportText(window->reportPane()->report()); }
    void click(const char* button) { window->findChild<QToolButton*>(button)->click(); }

    // Declared before the window so that it is destroyed after it; the window is opened on this
    // folder.
    SettingsFolder folder;
    std::unique_ptr<tallymere::MainWindow> window;
};

// Return walks through edits 1, 2, 4 and 5, the four cells; the edits between and after them hold
// totals. With 30, 10, 8 and 12 the row totals are 40 and 20, the column totals 38 and 22, and n
// is 60.
void FourFoldPagesTest::fourCellPageByKeyboard() {
    QCOMPARE(focusName(), QString("sgbgsEdit1"));
    for (const char* value : {"30", "10", "8", "12"}) typeIntoFocus(value, Qt::Key_Return);
    QCOMPARE(edit("sgbgsEdit3")->text(), QString("40"));
    QCOMPARE(edit("sgbgsEdit6")->text(), QString("20"));
    QCOMPARE(edit("sgbgsEdit7")->text(), QString("38"));
    QCOMPARE(edit("sgbgsEdit8")->text(), QString("22"));
    QCOMPARE(edit("sgbgsEdit9")->text(), QString("60"));
    // Chi-square is 60·(30·12−10·8)²/(40·20·38·22) = 4704000/668800 = 7.033; the correction takes
    // n/2 = 30 off the difference of 280, giving 5.607. Ta is 40·38/60 = 25.33 and OR is 360/80 =
    // 4.5.
    QCOMPARE(reportText(),
             std::string("自由度\t1\r\n\t卡方检验\r\n卡方\t7.033\r\np(双侧)\t0.008\r\np值范围\tp<0.01\r\n"
                         "\t卡方检验(校正)\r\n卡方\t5.607\r\np(双侧)\t0.0179\r\np值范围\t0.01<p<0.05\r\n"
                         "\tTa=25.33，Tb=14.67，Tc=12.67，Td=7.33，n=60，n≥40，min(T)≥5，*建议卡方取非校正值\r\n"
                         "Fisher(双侧)p\t0.0113\r\nFisher(单侧)p\t0.0093\r\nOR\t4.5\r\nOR 95% CI\t1.431-14.15\r\n"));
    // Checked on the displayed text as well, because the report is HTML and its "<" signs have to
    // survive rendering.
    QVERIFY(shownText().contains("p<0.01"));
    QVERIFY(shownText().contains("0.01<p<0.05"));
    QCOMPARE(focusName(), QString("sgbgsEdit1"));  // ready for the next table
}

// The chain is edits 1, 2, 4, 5 and has two ends: it skips the totals and does not wrap round in
// either direction.
void FourFoldPagesTest::upAndDownMoveAlongTheChain() {
    typeIntoFocus("", Qt::Key_Up);  // Up in the first edit does nothing
    QCOMPARE(focusName(), QString("sgbgsEdit1"));
    typeIntoFocus("", Qt::Key_Down);
    typeIntoFocus("", Qt::Key_Down);
    QCOMPARE(focusName(), QString("sgbgsEdit4"));
    typeIntoFocus("", Qt::Key_Down);
    typeIntoFocus("", Qt::Key_Down);  // Down in the last edit does nothing
    QCOMPARE(focusName(), QString("sgbgsEdit5"));
    typeIntoFocus("", Qt::Key_Up);
    QCOMPARE(focusName(), QString("sgbgsEdit4"));
}

// A second table typed after the first: the refocus after the computation
// and Enter, Down, Up and Tab select the old text, so typing replaces it
// (before, a = "30" then "7" gave "307"). A click only places the cursor.
void FourFoldPagesTest::typingReplacesTheTextOfAnEditEnteredByKey() {
    for (const char* value : {"30", "10", "8", "12"}) typeIntoFocus(value, Qt::Key_Return);
    QCOMPARE(focusName(), QString("sgbgsEdit1"));
    for (const char* value : {"7", "3", "2", "9"}) typeIntoFocus(value, Qt::Key_Return);
    const QStringList typed = {edit("sgbgsEdit1")->text(), edit("sgbgsEdit2")->text(), edit("sgbgsEdit4")->text(),
                               edit("sgbgsEdit5")->text()};
    QCOMPARE(typed, (QStringList{"7", "3", "2", "9"}));

    // All four cells are filled by now, so comparing the selection with the whole text cannot pass
    // merely because both are empty.
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Tab}) {
        typeIntoFocus("", key);
        auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->selectedText(), focused->text());
    }
    QLineEdit* a = edit("sgbgsEdit1");
    // Focus is moved away first, so that it is the click that brings it to the first edit. The
    // click lands 3 px inside the right edge.
    edit("sgbgsEdit2")->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(a->width() - 3, a->height() / 2));
    QVERIFY(a->hasFocus());
    QVERIFY(!a->hasSelectedText());
}

void FourFoldPagesTest::conversionErrorShowsMessageAndEmptiesThePane() {
    RecordingSink messages;
    for (const char* value : {"30", "10", "8", "12"}) typeIntoFocus(value, Qt::Key_Return);
    // Makes sure there is a report to lose; otherwise the check for an empty pane below would
    // prove nothing.
    QVERIFY(!window->reportPane()->report().empty());
    edit("sgbgsEdit2")->setText("abc");
    window->action("jssgbgs")->trigger();
    QCOMPARE(messages.messages, QStringList{"“abc”不是有效的数值。"});
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(edit("sgbgsEdit9")->text(), QString("60"));  // totals of the last run stay
}

// With four zeros n is 0, so the statistics divide zero by zero. The totals are written before
// that point, which is why the ninth edit shows 0 although the report is empty.
void FourFoldPagesTest::faultKeepsTheTotalsWritten() {
    RecordingSink messages;
    for (const char* value : {"0", "0", "0", "0"}) typeIntoFocus(value, Qt::Key_Return);
    QCOMPARE(messages.messages, QStringList{"浮点运算错误：无效的运算。"});
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(edit("sgbgsEdit9")->text(), QString("0"));
}

// An incomplete table leaves the pane exactly as it was, unlike a conversion error, which empties
// it.
void FourFoldPagesTest::emptyCellComputesNothing() {
    window->reportPane()->setjg("<html><body>kept</body></html>");
    edit("sgbgsEdit1")->setText("1");
    window->action("jssgbgs")->trigger();
    QCOMPARE(window->reportPane()->report(), std::string("<html><body>kept</body></html>"));
}

// Here the user enters a sample size and a number of occurrences per group. 40 with 30 and 20 with
// 8 leave 10 and 12, the same table as on the four-cell page, hence the same OR of 4.5.
void FourFoldPagesTest::countPageAndItsLeaveCheck() {
    RecordingSink messages;
    window->action("fssgs")->trigger();
    typeIntoFocus("40", Qt::Key_Return);
    typeIntoFocus("50", Qt::Key_Return);  // more occurrences than subjects
    QCOMPARE(messages.messages, QStringList{"发生数大于样本数"});
    QCOMPARE(focusName(), QString("fssgsEdit2"));
    edit("fssgsEdit2")->setText("30");
    // Return without new text repeats the leave check on the corrected value, 30, which now
    // passes.
    typeIntoFocus("", Qt::Key_Return);
    typeIntoFocus("20", Qt::Key_Return);
    typeIntoFocus("8", Qt::Key_Return);
    QCOMPARE(edit("fssgsEdit3")->text(), QString("10"));
    QCOMPARE(edit("fssgsEdit6")->text(), QString("12"));
    QCOMPARE(edit("fssgsEdit7")->text(), QString("60"));
    QVERIFY(reportText().find("OR\t4.5\r\n") != std::string::npos);
    QCOMPARE(focusName(), QString("fssgsEdit1"));
}

// The check on the occurrences has to convert the sample size too, so an empty one is reported
// with an empty quotation and the focus stays put.
void FourFoldPagesTest::countPageLeaveCheckWithEmptySampleSize() {
    RecordingSink messages;
    window->action("fssgs")->trigger();
    edit("fssgsEdit2")->setFocus();
    typeIntoFocus("5", Qt::Key_Return);
    QCOMPARE(messages.messages, QStringList{"“”不是有效的数值。"});
    QCOMPARE(focusName(), QString("fssgsEdit2"));
}

// Setting the texts directly avoids the leave check, so the computation itself meets 12
// occurrences in a sample of 10. It stops without a message and before writing anything: the third
// edit stays empty instead of showing −2.
void FourFoldPagesTest::countPageRefusesSilently() {
    RecordingSink messages;
    window->action("fssgs")->trigger();
    edit("fssgsEdit1")->setText("10");
    edit("fssgsEdit2")->setText("12");
    edit("fssgsEdit4")->setText("10");
    edit("fssgsEdit5")->setText("3");
    window->action("jsfssgs")->trigger();
    QVERIFY(messages.messages.isEmpty());
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(edit("fssgsEdit3")->text(), QString());
}

// Rates are percentages that become whole counts: 33.3% of 50 is 16.65, so 17 and 33; 20% of 40 is
// 8 and 32. The totals follow from the rounded counts: 17+8 = 25, 33+32 = 65, together 90.
void FourFoldPagesTest::ratePageAndItsLeaveCheck() {
    RecordingSink messages;
    window->action("fslgs")->trigger();
    typeIntoFocus("50", Qt::Key_Return);
    typeIntoFocus("101", Qt::Key_Return);
    QCOMPARE(messages.messages, QStringList{"发生率大于100％"});
    QCOMPARE(focusName(), QString("fslgsEdit2"));
    edit("fslgsEdit2")->setText("33.3");
    typeIntoFocus("", Qt::Key_Return);
    typeIntoFocus("40", Qt::Key_Return);
    typeIntoFocus("20", Qt::Key_Return);
    QCOMPARE(edit("fslgsEdit3")->text(), QString("17"));  // 16.65 rounds up
    QCOMPARE(edit("fslgsEdit4")->text(), QString("33"));
    QCOMPARE(edit("fslgsEdit7")->text(), QString("8"));
    QCOMPARE(edit("fslgsEdit8")->text(), QString("32"));
    QCOMPARE(edit("fslgsEdit9")->text(), QString("90"));
    QCOMPARE(edit("fslgsEdit10")->text(), QString("25"));
    QCOMPARE(edit("fslgsEdit11")->text(), QString("65"));
    QVERIFY(!window->reportPane()->report().empty());
}

// A value exactly at its limit is no error: the focus moves on and the
// table is computed, with an empty cell where nothing is left over.
void FourFoldPagesTest::leaveChecksAcceptTheLimit_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("values");  // first row, then second row
    QTest::addColumn<QString>("nextEdit");  // the second row's first edit
    QTest::addColumn<QString>("leftOver");  // the edit that holds 0

    // Both rows leave nothing over in the first group: 40−40 = 0 here, and 50 minus 100% of 50 = 0
    // in the next.
    QTest::newRow("count equal to its sample size") << "fssgs" << QStringList{"40", "40", "20", "8"} << "fssgsEdit4"
                                                    << "fssgsEdit3";
    QTest::newRow("rate of exactly 100") << "fslgs" << QStringList{"50", "100", "40", "20"} << "fslgsEdit5"
                                         << "fslgsEdit4";
}

void FourFoldPagesTest::leaveChecksAcceptTheLimit() {
    QFETCH(QString, page);
    QFETCH(QStringList, values);
    QFETCH(QString, nextEdit);
    QFETCH(QString, leftOver);
    RecordingSink messages;
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call.
    window->action(page.toLatin1().constData())->trigger();
    typeIntoFocus(values[0], Qt::Key_Return);
    typeIntoFocus(values[1], Qt::Key_Return);
    // Checked once before the second group is typed, so that a wrong refusal of the limit value
    // shows up here and not as misplaced input later.
    QCOMPARE(messages.messages, QStringList{});
    QCOMPARE(focusName(), nextEdit);
    typeIntoFocus(values[2], Qt::Key_Return);
    typeIntoFocus(values[3], Qt::Key_Return);
    QCOMPARE(messages.messages, QStringList{});
    QCOMPARE(edit(leftOver.toLatin1().constData())->text(), QString("0"));
    QVERIFY(!window->reportPane()->report().empty());
}

void FourFoldPagesTest::fisherPage() {
    window->action("qqgl")->trigger();
    for (const char* value : {"1", "9", "11", "3"}) typeIntoFocus(value, Qt::Key_Return);
    QCOMPARE(edit("fisherEdit3")->text(), QString("10"));
    QCOMPARE(edit("fisherEdit6")->text(), QString("14"));
    QCOMPARE(edit("fisherEdit7")->text(), QString("12"));
    QCOMPARE(edit("fisherEdit8")->text(), QString("12"));
    QCOMPARE(edit("fisherEdit9")->text(), QString("24"));
    // With these margins the table has probability 3640/2704156 and the only more extreme one on
    // its side 91/2704156, together 0.0014. The two column totals are equal, so the other side
    // mirrors this and the two-sided value is twice as large, 0.0028.
    QCOMPARE(reportText(), std::string("\tFisher精确检验\r\np(双侧)\t0.0028\r\np(单侧)\t0.0014\r\n"));
    QCOMPARE(focusName(), QString("fisherEdit1"));

    edit("fisherEdit1")->setText("2.5");
    window->action("jszjgl")->trigger();
    // The row total shows the rounding: 3+9 = 12.
    QCOMPARE(edit("fisherEdit3")->text(), QString("12"));  // 2.5 counts as 3

    edit("fisherEdit5")->clear();
    window->action("jszjgl")->trigger();
    // An empty cell on this page replaces the old report with one that has markup but no text, so
    // the text is empty while the stored report is not. The four-cell page leaves the pane alone
    // instead.
    QCOMPARE(reportText(), std::string());
    QVERIFY(!window->reportPane()->report().empty());  // the empty report is shown
}

// The result goes into the page's third edit, which also receives the focus; the report pane is
// never written, as the markup set at the start shows at the end. 3.841459 with one degree of
// freedom gives 0.05.
void FourFoldPagesTest::chiSquarePPage() {
    RecordingSink messages;
    window->reportPane()->setjg("<html><body>kept</body></html>");
    window->action("pzjsq")->trigger();
    typeIntoFocus("3.841459", Qt::Key_Return);
    typeIntoFocus("1", Qt::Key_Return);
    QCOMPARE(edit("kfpzEdit3")->text(), QString("0.05"));
    QCOMPARE(focusName(), QString("kfpzEdit3"));
    typeIntoFocus("", Qt::Key_Up);
    QCOMPARE(focusName(), QString("kfpzEdit2"));
    QCOMPARE(window->reportPane()->report(), std::string("<html><body>kept</body></html>"));

    edit("kfpzEdit2")->setText("1.5");
    window->action("jskfpz")->trigger();
    QCOMPARE(messages.messages, QStringList{"“1.5”不是有效的整数。"});

    // Input the user can fix is explained, naming the field; p keeps its text.
    const char* cases[][3] = {
        {"", "1", "请输入卡方值。"},
        {"3.84", "", "请输入自由度。"},
        {"-3.84", "1", "卡方值不能为负数。"},
        {"3.84", "0", "自由度不能小于1。"},
    };
    for (const auto& c : cases) {
        // The sink collects messages across rounds, so it is emptied to compare just this round's.
        messages.messages.clear();
        edit("kfpzEdit1")->setText(c[0]);
        edit("kfpzEdit2")->setText(c[1]);
        window->action("jskfpz")->trigger();
        QCOMPARE(messages.messages, QStringList{c[2]});
        QCOMPARE(edit("kfpzEdit3")->text(), QString("0.05"));
    }
    click("kfpzButton2");
    for (const char* name : {"kfpzEdit1", "kfpzEdit2", "kfpzEdit3"}) QVERIFY(edit(name)->text().isEmpty());
    // This page's clear button empties its edits but keeps the pane, unlike those tested in
    // clearButtons().
    QCOMPARE(window->reportPane()->report(), std::string("<html><body>kept</body></html>"));
}

void FourFoldPagesTest::clearButtons() {
    struct Case {
        const char* action;
        const char* button;
        const char* prefix;
        int edits;
    } cases[] = {
        {"sgbgs", "qcsgbgsbutton1", "sgbgsEdit", 9},
        {"fssgs", "qcfssgsbutton1", "fssgsEdit", 9},
        {"fslgs", "qcfslgsbutton1", "fslgsEdit", 11},
        {"qqgl", "qcfisherbutton1", "fisherEdit", 9},
    };
    for (const Case& c : cases) {
        window->action(c.action)->trigger();
        // Every edit is filled, totals included, so the loop after the click proves that each one
        // was cleared.
        for (int i = 1; i <= c.edits; ++i) edit((c.prefix + std::to_string(i)).c_str())->setText("7");
        window->reportPane()->setjg("<html><body>x</body></html>");
        // Puts the focus elsewhere, so that finding it on the first edit afterwards is the
        // button's doing.
        edit((c.prefix + std::string("3")).c_str())->setFocus();
        click(c.button);
        for (int i = 1; i <= c.edits; ++i) QVERIFY(edit((c.prefix + std::to_string(i)).c_str())->text().isEmpty());
        QVERIFY(window->reportPane()->report().empty());
        QCOMPARE(focusName(), QString(c.prefix) + "1");
    }
}

// The small letter a/b/c/d and the margins of a cell belong to the cell: a
// click there, then typing, edits the cell (the keys used to go nowhere).
void FourFoldPagesTest::clickAnywhereInACellEditsIt() {
    const char* cases[][2] = {
        {"sgbgs", "sgbgsEdit2"}, {"fssgs", "fssgsEdit2"}, {"fslgs", "fslgsEdit2"},
        {"qqgl", "fisherEdit4"}, {"pdzl", "pdzlEdit2"},   {"pzjsq", "kfpzEdit2"},
    };
    for (const auto& c : cases) {
        window->action(c[0])->trigger();
        QLineEdit* target = edit(c[1]);
        QWidget* cell = target->parentWidget();
        const int leftOfTheEdit = target->geometry().left();
        // geometry() is relative to the parent, the same coordinates as the click positions. An
        // edit starting beyond 6 px guarantees that both clicks hit the cell and not the edit
        // itself.
        QVERIFY2(leftOfTheEdit > 6, c[1]);
        for (const int x : {1, 6}) {  // the margin, the letter
            target->clear();
            window->action(c[0])->trigger();  // the focus back on the page's first edit
            QVERIFY(focusName() != c[1]);
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(x, cell->height() / 2));
            QCOMPARE(focusName(), QString(c[1]));
            // The keys go to whatever has the focus, not to the target directly, so the text
            // arrives only if the click really passed the focus on. The target was cleared before,
            // so exactly "57" must result.
            QTest::keyClicks(QApplication::focusWidget(), "57");
            QCOMPARE(target->text(), QString("57"));
        }
    }
}

QTEST_MAIN(FourFoldPagesTest)
#include "fourfold_pages_test.moc"
