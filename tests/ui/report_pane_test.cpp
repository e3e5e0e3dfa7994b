// The report pane: what it shows and what its copy commands put on the clipboard.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "base/numbers.hpp"
#include "stats/fourfold.hpp"
#include "ui/report_pane.hpp"
#include "ui_test_support.hpp"

using tallymere::ui::ReportPane;

class ReportPaneTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        pane = std::make_unique<ReportPane>();
        pane->resize(420, 700);
        pane->show();
        pane->setjg(tallymere::sgbkf({30, 10, 8, 12}, {}));
        QApplication::clipboard()->setText("stale");
    }
    void cleanup() { pane.reset(); }

    void showsBareLessThanSigns();
    void selectAllThenCopyGivesTheWholeTable();
    void copyAllAsTextAndCtrlC();
    void selectionStartingMidRow();
    void selectionOfOneTitleRow();
    void nothingSelectedCopiesEmptyText();
    void copyAllAsTableGivesHtmlAndText();
    void smallSampleNoteCopiesWithCommas();
    void reportWithoutTable();

private:
    void trigger(const char* item) { pane->findChild<QAction*>(item)->trigger(); }
    QString clipboard() { return QApplication::clipboard()->text(); }
    void selectBetween(const QString& from, const QString& to) {
        const QTextCursor start = pane->document()->find(from);
        const QTextCursor end = pane->document()->find(to, start.selectionStart());
        QVERIFY(!start.isNull() && !end.isNull());
        QTextCursor c(pane->document());
        c.setPosition(start.selectionStart());
        c.setPosition(end.selectionEnd(), QTextCursor::KeepAnchor);
        pane->setTextCursor(c);
    }

    std::unique_ptr<ReportPane> pane;
};

static const QString kWorkedExampleText =
    "自由度\t1\r\n\t卡方检验\r\n卡方\t7.033\r\np(双侧)\t0.008\r\np值范围\tp<0.01\r\n"
    "\t卡方检验(校正)\r\n卡方\t5.607\r\np(双侧)\t0.0179\r\np值范围\t0.01<p<0.05\r\n"
    "\tTa=25.33，Tb=14.67，Tc=12.67，Td=7.33，n=60，n≥40，min(T)≥5，*建议卡方取非校正值\r\n"
    "Fisher(双侧)p\t0.0113\r\nFisher(单侧)p\t0.0093\r\nOR\t4.5\r\nOR 95% CI\t1.431-14.15\r\n";

void ReportPaneTest::showsBareLessThanSigns() {
    const QString shown = pane->toPlainText();
    QVERIFY(shown.contains("p<0.01"));
    QVERIFY(shown.contains("0.01<p<0.05"));
    QVERIFY(!pane->document()->toHtml().contains("table_style"));  // the class itself is not what draws borders
    QVERIFY(pane->popupMenu()->objectName() == "jg1PopupMenu1");
}

void ReportPaneTest::selectAllThenCopyGivesTheWholeTable() {
    trigger("MenuItem16");
    trigger("MenuItem36");
    QCOMPARE(clipboard(), kWorkedExampleText);
}

void ReportPaneTest::copyAllAsTextAndCtrlC() {
    trigger("MenuItem37");
    QCOMPARE(clipboard(), kWorkedExampleText);
    QApplication::clipboard()->setText("stale");
    QTest::keyClick(pane.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard(), kWorkedExampleText);  // the selection is still everything
}

void ReportPaneTest::selectionStartingMidRow() {
    selectBetween("7.033", "0.008");
    trigger("MenuItem36");
    QCOMPARE(clipboard(), QString("7.033\r\np(双侧)\t0.008\r\n"));
    selectBetween("7.0", "7.0");  // inside one cell
    trigger("MenuItem36");
    QCOMPARE(clipboard(), QString("7.0"));
}

void ReportPaneTest::selectionOfOneTitleRow() {
    selectBetween("卡方检验(校正)", "卡方检验(校正)");
    trigger("MenuItem36");
    QCOMPARE(clipboard(), QString("\t卡方检验(校正)\r\n"));
}

void ReportPaneTest::nothingSelectedCopiesEmptyText() {
    QTextCursor c = pane->textCursor();
    c.clearSelection();
    pane->setTextCursor(c);
    trigger("MenuItem36");
    QCOMPARE(clipboard(), QString());
    QVERIFY(!QApplication::clipboard()->mimeData()->hasHtml());
}

void ReportPaneTest::copyAllAsTableGivesHtmlAndText() {
    trigger("MenuItem20");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains("<table"));
    QVERIFY(data->html().contains("p&lt;0.01"));
    QCOMPARE(data->text(), kWorkedExampleText);  // the table, not one cell per line
}

void ReportPaneTest::smallSampleNoteCopiesWithCommas() {
    pane->setjg(tallymere::sgbkf({10, 2, 3, 15}, {}));
    selectBetween("n=30", "n<40");
    trigger("MenuItem36");
    QCOMPARE(clipboard(), QString("\tn=30，n<40，\r\n"));
}

void ReportPaneTest::reportWithoutTable() {
    pane->setjg(tallymere::jszjgl({500, 8, 500, 8}, {}).report);
    trigger("MenuItem37");
    QCOMPARE(clipboard(), QString("Fisher‘s不适合样本量大的计算"));
    pane->clearjg();
    trigger("MenuItem37");
    QCOMPARE(clipboard(), QString());
}

QTEST_MAIN(ReportPaneTest)
#include "report_pane_test.moc"
