// The row-by-column page with the exact results switched on: the exact or
// simulated p is computed off the window's thread, and a result is shown only
// for the data and the page it was computed from.

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "report/htmlcopy.hpp"
#include "ui/background_run.hpp"
#include "ui/contingency_pages.hpp"
#include "ui/report_pane.hpp"
#include "ui/string_grid.hpp"
#include "ui_test_support.hpp"

using tallymere::TextGrid;
using tallymere::ui::BackgroundRun;
using tallymere::ui::RxcPage;
using tallymere::ui::StringGrid;

namespace {

// Enumeration of every table with its margins gives the exact p 3/11.
const std::vector<std::vector<std::string>> kSmall{{"3", "1", "0"}, {"1", "2", "3"}, {"0", "1", "2"}};
// Beyond the 2 s of the exact p: the simulated p, seconds of work.
const std::vector<std::vector<std::string>> kLarge{{"12", "3", "5", "9", "4", "7"}, {"6", "11", "2", "8", "10", "3"},
                                                   {"4", "9", "13", "2", "6", "8"}, {"10", "2", "7", "12", "3", "9"},
                                                   {"3", "8", "6", "5", "11", "4"}, {"9", "5", "3", "7", "2", "12"}};

}  // namespace

class BackgroundRunTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        unexpected = std::make_unique<RecordingSink>();
        window = openWindow(folder);
        window->action("hcl")->trigger();
        sgrid1 = window->findChild<StringGrid*>("SGrid1");
        rxc = window->findChild<RxcPage*>("kfhclPage1");
    }
    void cleanup() {
        window.reset();
        QVERIFY2(unexpected->messages.isEmpty(), qPrintable(unexpected->messages.join("; ")));
        unexpected.reset();
    }

    void resultArrivesAfterTheClick();
    void secondComputeReplacesTheFirst();
    void editedGridDropsTheResult();
    void hidingOrClosingThePageStopsTheRun();

private:
    void enter(const std::vector<std::vector<std::string>>& rows) {
        window->findChild<QLineEdit*>("hclEdit1")->setText(QString::number(rows.size()));
        window->findChild<QLineEdit*>("hclEdit2")->setText(QString::number(rows[0].size()));
        window->findChild<QToolButton*>("qchclbutton1")->click();
        TextGrid& g = sgrid1->grid();
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                g.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
        sgrid1->showGrid();
    }
    void compute() { window->findChild<QToolButton*>("jshclbutton1")->click(); }
    BackgroundRun* runner() { return BackgroundRun::of(rxc); }
    std::string reportText() { return tallymere::report::reportText(window->reportPane()->report()); }

    SettingsFolder folder{SettingsFolder::defaultBody() + "exact_p=1\r\n"};
    std::unique_ptr<RecordingSink> unexpected;
    std::unique_ptr<tallymere::MainWindow> window;
    StringGrid* sgrid1 = nullptr;
    RxcPage* rxc = nullptr;
};

void BackgroundRunTest::resultArrivesAfterTheClick() {
    enter(kSmall);
    compute();
    // The click returns at once: busy, the pane cleared, the grid untouched.
    QVERIFY(runner()->running());
    QCOMPARE(rxc->cursor().shape(), Qt::BusyCursor);
    QVERIFY(window->reportPane()->report().empty());
    QTRY_VERIFY(!runner()->running());
    QCOMPARE(rxc->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(reportText().find("Fisher精确检验p(Freeman-Halton)\t0.2727\r\n") != std::string::npos);
    QCOMPARE(sgrid1->grid().cell(4, 4), std::string("13"));  // the totals the computation wrote
}

void BackgroundRunTest::secondComputeReplacesTheFirst() {
    enter(kLarge);
    compute();
    QVERIFY(runner()->running());
    enter(kSmall);
    compute();
    QTRY_VERIFY(!runner()->running());
    const std::string report = reportText();
    QVERIFY(report.find("Fisher精确检验p(Freeman-Halton)\t0.2727\r\n") != std::string::npos);
    // The first run was asked to stop; whatever it still delivers is dropped.
    QTest::qWait(500);
    QCOMPARE(reportText(), report);
}

void BackgroundRunTest::editedGridDropsTheResult() {
    enter(kSmall);
    compute();
    sgrid1->grid().setCell(1, 1, "4");  // before the result reaches the window
    sgrid1->showGrid();
    QTRY_VERIFY(!runner()->running());
    QTest::qWait(100);
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(sgrid1->grid().cell(1, 1), std::string("4"));
    QCOMPARE(sgrid1->grid().RowCount(), 4);  // no 合计 row from the dropped result
}

void BackgroundRunTest::hidingOrClosingThePageStopsTheRun() {
    enter(kLarge);
    compute();
    QVERIFY(runner()->running());
    window->action("sgb")->trigger();  // another page
    QVERIFY(!runner()->running());
    QCOMPARE(rxc->cursor().shape(), Qt::ArrowCursor);
    QTest::qWait(300);
    QCOMPARE(sgrid1->grid().RowCount(), 7);

    // Closing the window while a run goes: it is stopped and waited for, so
    // the worker never writes into a page that is gone (the sanitizer build
    // would report it). How soon the engine honours a stop is its own test.
    window->action("hcl")->trigger();
    compute();
    QVERIFY(runner()->running());
    window.reset();
}

QTEST_MAIN(BackgroundRunTest)
#include "background_run_test.moc"
