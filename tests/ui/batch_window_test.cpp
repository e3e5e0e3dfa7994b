// The batch window, opened from the main window's 批量计算 and driven through
// its buttons, commands, shortcut keys and menus.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "ui/batch_window.hpp"
#include "ui_test_support.hpp"

using tallymere::TextGrid;
using tallymere::ui::BatchGrid;
using tallymere::ui::BatchWindow;

namespace {

// The texts of a grid, row by row, cells joined by "|".
QStringList rows(const TextGrid& g, int from = 0, int to = -1) {
    // Row 0 holds the titles and counts as a row here, so the default range covers the whole grid.
    // A range that starts past its end gives an empty list.
    if (to < 0) to = g.RowCount() - 1;
    QStringList out;
    for (int r = from; r <= to; ++r) {
        QStringList row;
        // Grid cells are addressed column first, then row, the reverse of a model index. Empty
        // cells still get their separator, so an empty row of the nine-column result grid reads as
        // eight bars.
        for (int c = 0; c < g.ColCount(); ++c) row << QString::fromStdString(g.cell(c, r));
        out << row.join("|");
    }
    return out;
}
QStringList rows(BatchGrid* g, int from = 0, int to = -1) { return rows(g->gridModel()->grid(), from, to); }

// Types the 变量1|变量2 texts of input rows 1, 2, … into the grid.
void fillInput(BatchGrid* g, const QStringList& values) {
    // Data row 1 lies under the titles, hence r + 1. Rows beyond the given values are left as they
    // are, so a second call overwrites but does not clear.
    TextGrid& t = g->grid();
    for (int r = 0; r < values.size(); ++r) {
        // A missing half becomes an empty cell, because value() returns an empty string past the
        // end: "30|" leaves 变量2 empty and "|" leaves both cells empty.
        const QStringList pair = values[r].split('|');
        t.setCell(2, r + 1, pair.value(0).toStdString());
        t.setCell(3, r + 1, pair.value(1).toStdString());
    }
    // The cells were written straight into the text grid, so the view has to be told once they are
    // all in place.
    g->showGrid();
}

// A table of 变量1|变量2 rows: k tables of a = 12, b = 5, c = 6, d = 17.
QStringList tables(int k) {
    // Each table adds two rows, so the list has 2k entries. Callers append further rows with <<,
    // as in tables(1) << "3|4", which gives one and a half tables.
    QStringList out;
    for (int i = 0; i < k; ++i)
        out << "12|5"
            << "6|17";
    return out;
}

// The bounds come as column, row, while model()->index() takes row, column. The current cell is
// set first because setting it can change the selection; ClearAndSelect then leaves exactly the
// rectangle, with the current cell at its top left.
void select(BatchGrid* g, int left, int top, int right, int bottom) {
    g->setCurrentIndex(g->model()->index(top, left));
    g->selectionModel()->select(QItemSelection(g->model()->index(top, left), g->model()->index(bottom, right)),
                                QItemSelectionModel::ClearAndSelect);
}

}  // namespace

// Drives a batch window through its named actions, buttons and keys, then compares the text of
// both grids, the status text and the recorded messages. Every test function, and every data row
// of one, starts with a freshly opened main and batch window. The helpers command(), in() and
// out() work on whatever the window member points to, so a test that closes that window must not
// use them afterwards.
class BatchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The recorder exists before the windows and outlives them, so messages raised while
        // opening or closing are caught too.
        recorder = std::make_unique<RecordingSink>();
        main = openWindow(folder);
        window = openBatch();
    }
    void cleanup() {
        // The batch window is a child of the main window and goes with it, if the test has not
        // already closed it.
        main.reset();
        recorder.reset();
    }

    void opensMaximisedWithItsControls();
    void menusAndShortcutKeys();
    // Qt Test pairs a function with its _data function by name: runs() is called once for each row
    // added here, with init() and cleanup() around each call.
    void runs_data();
    void runs();
    void fisherAfterChiSquareLeavesNoChiSquareText();
    void shortcutsActOnTheFocusedGrid_data();
    void shortcutsActOnTheFocusedGrid();
    void selectAllAndCleanVersusEmpty();
    void enterNavigationAndTyping();
    void aCellBeingTypedBelongsToTheRun();
    void pastingMoreRowsThanTheGridHolds();
    void pastingOneTableALine();
    void twoWindowsAtOnce();

private:
    // The last batch window among the main window's children is taken as the one just opened,
    // which lets twoWindowsAtOnce() call this again while the first is still there. Returns null
    // if the action opened none.
    BatchWindow* openBatch() {
        main->action("pljs")->trigger();
        const QList<BatchWindow*> all = main->findChildren<BatchWindow*>();
        BatchWindow* w = all.isEmpty() ? nullptr : all.last();
        if (!w) return nullptr;
        w->activateWindow();  // as the window manager does with a new window
        // (A window over the active main window counts as active already.)
        if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; })) qWarning("batch window not active");
        return w;
    }
    // Looks the action up by object name. A misspelt name gives null, and the callers use the
    // result unchecked.
    QAction* command(const char* name) const { return window->findChild<QAction*>(name); }
    BatchGrid* in() const { return window->inputGrid(); }
    BatchGrid* out() const { return window->resultGrid(); }

    SettingsFolder folder;
    std::unique_ptr<RecordingSink> recorder;
    std::unique_ptr<tallymere::MainWindow> main;
    // Not owned. After a test has closed the window this pointer dangles until init() sets it
    // again.
    BatchWindow* window = nullptr;
};

void BatchWindowTest::opensMaximisedWithItsControls() {
    QVERIFY(window);
    QVERIFY(window->isWindow());
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(window->windowTitle(), QString("TallymereV2.1"));
    QCOMPARE(window->findChild<QLabel*>("titlePanel")->text(), QString("四格表形式数据批量计算"));
    QCOMPARE(QApplication::focusWidget(), in());
    // Model indexes are row first: row 1, column 2.
    QCOMPARE(in()->currentIndex(), in()->model()->index(1, 2));  // 变量1 of the first table

    // The group number stands on the first of a table's two rows, and the second column numbers
    // the rows within the table. Table 100 therefore starts at row 2 · 100 − 1 = 199.
    QCOMPARE(rows(in(), 0, 4), (QStringList{"组数||变量1|变量2", "1|1||", "|2||", "2|1||", "|2||"}));
    QCOMPARE(rows(in(), 199, 200), (QStringList{"100|1||", "|2||"}));
    // One title row and 100 tables of two rows.
    QCOMPARE(in()->model()->rowCount(), 201);
    QCOMPARE(rows(out(), 0, 0), QStringList{"组数||变量1|变量2|合计|卡方值|p值|p值范围|Fisher"});
    // One title row and 100 blocks of three rows: the table's two rows and its totals.
    QCOMPARE(out()->model()->rowCount(), 301);
    // Column 0 of the input grid is left out, so the widths start at column 1.
    const int inputWidths[] = {40, 90, 90};
    for (int c = 1; c <= 3; ++c) QCOMPARE(in()->columnWidth(c), inputWidths[c - 1]);
    const int resultWidths[] = {65, 55, 85, 85, 85, 100, 100, 100, 100};
    for (int c = 0; c < 9; ++c) QCOMPARE(out()->columnWidth(c), resultWidths[c]);

    const std::pair<const char*, const char*> buttons[] = {{"pljsButton1", "计算四格表卡方"},
                                                           {"pljsButton2", "计算配对资料卡方"},
                                                           {"pljsButton3", "Fisher精确检验"},
                                                           {"Button5", "关闭"}};
    for (const auto& [name, caption] : buttons) {
        auto* b = window->findChild<QToolButton*>(name);
        QVERIFY2(b, name);
        QCOMPARE(b->text(), QString(caption));
        QCOMPARE(b->size(), QSize(150, 36));
    }

    // 关闭 closes and destroys the window.
    QPointer<BatchWindow> guard(window);
    // The window is destroyed from the event loop some time after the click, so the test polls the
    // guard instead of checking it at once.
    QTest::mouseClick(window->findChild<QToolButton*>("Button5"), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
}

void BatchWindowTest::menusAndShortcutKeys() {
    // Lists a menu in order as "name text shortcut", with "-" for a separator, so one comparison
    // pins the entries, their order, the grouping and the keys.
    auto entries = [this](const char* menuName) {
        QStringList out;
        for (QAction* a : window->findChild<QMenu*>(menuName)->actions())
            out << (a->isSeparator() ? QString("-")
                                     : a->objectName() + " " + a->text() + " " + a->shortcut().toString());
        return out;
    };
    QCOMPARE(entries("PopupMenu1"),
             (QStringList{"aselall1 全选 Ctrl+A", "-", "acut1 剪切 Ctrl+X", "acopy1 复制 Ctrl+C", "apaste1 粘贴 Ctrl+V",
                          "-", "aclean1 清除 Ctrl+D", "aclear1 清空 Ctrl+E"}));
    QCOMPARE(entries("PopupMenu2"), (QStringList{"aselall2 全选 Ctrl+A", "-", "acopy2 复制 Ctrl+C", "-",
                                                 "aclean2 清除 Ctrl+D", "aclear2 清空 Ctrl+E"}));
    // Cut and paste for the result grid are not in its menu, yet the actions exist with their
    // keys; shortcutsActOnTheFocusedGrid() shows both keys at work there.
    QCOMPARE(command("acut2")->shortcut(), QKeySequence("Ctrl+X"));
    QCOMPARE(command("apaste2")->shortcut(), QKeySequence("Ctrl+V"));
}

// One run per row: the command, the input rows (变量1|变量2 from data row
// 1 on), then what the run must leave: how many result blocks, the message
// (none when empty), the status text, and single cells "in c,r=text" or
// "out c,r=text" of the input and result grids.
void BatchWindowTest::runs_data() {
    QTest::addColumn<QString>("commandName");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("cells");

    // The whole table takes result rows 1 to 3, so row 4 would be the first row of a second block
    // and must stay empty.
    QTest::newRow("a half table at the end gets no block")
        << "jsplqqgl" << (tables(1) << "3|4") << 1 << "" << QStringList{"out 0,4="};
    // The zeros are written back into the input grid as well as used. With a column total of 0 the
    // margins allow a single table, so p is 1.
    QTest::newRow("empty 变量2 cells are filled with 0")
        << "jsplqqgl" << QStringList{"30|", "40|"} << 1 << ""
        << QStringList{"in 3,1=0", "in 3,2=0", "out 3,3=0", "out 5,3=1", "out 6,3=p>0.05"};
    // The gap is at input rows 5 and 6. The run neither fills it with 0 nor reaches the table at
    // rows 7 and 8, whose values stay as typed.
    QTest::newRow("a gap at table 3 ends the run") << "jsplsgb"
                                                   << (tables(2) << "|"
                                                                 << "|" << tables(1))
                                                   << 2 << "" << QStringList{"in 3,5=", "in 3,8=17"};
    // An empty first cell ends the run even though 6|17 stands below it, and the empty 变量2 beside
    // it is not filled with 0. Only at the first table does this count as an error, see "empty
    // first cell".
    QTest::newRow("a table with only its second row typed ends the run") << "jsplsgb"
                                                                         << (tables(1) << "|"
                                                                                       << "6|17")
                                                                         << 1 << "" << QStringList{"in 3,3="};
    // Block 100 takes result rows 298 to 300, the last of the grid.
    QTest::newRow("all 200 rows give 100 blocks")
        << "jsplqqgl" << tables(100) << 100 << ""
        << QStringList{"out 0,298=100", "out 1,300=合计", "out 5,300=0.0095", "out 8,300=p<0.01"};
    // Chi-square is (20 · 10.5 − 5 · 5)² · 40.5 / (25 · 15.5 · 25 · 15.5) = 9.231 with the
    // fraction kept. Fisher's p in the last column needs whole counts: 10.5 goes in as 11, which
    // gives 0.0030, shown without the trailing zero.
    QTest::newRow("counts and totals unrounded, chi-square of fractions as they are")
        << "jsplsgb" << QStringList{"20|5", "5|10.5"} << 1 << ""
        << QStringList{"out 3,2=10.5", "out 4,2=15.5", "out 5,3=9.231", "out 8,3=0.003"};
    // Corrected: (|25 − 14| − 1)² / (25 + 14) = 100 / 39 = 2.564. Kappa, in the last column, is
    // (490 − 1140) / (2401 − 1140) = −0.515, from 10 agreeing pairs of 49.
    QTest::newRow("paired data with Kappa")
        << "jsplpdzl" << QStringList{"5|25", "14|5"} << 1 << ""
        << QStringList{"out 5,3=2.564(校正)", "out 6,3=0.1093", "out 7,3=p>0.05", "out 8,3=-0.515"};

    QTest::newRow("empty first cell") << "jsplsgb" << QStringList{"|5", "6|17"} << 0 << "请从第一个单元格开始输入数据。"
                                      << QStringList{"in 3,1=5"};
    // The refusal comes at input row 4, after the empty 变量2 in row 3 was already filled with 0.
    // The first block stays, and nothing of the second is written.
    QTest::newRow("letters") << "jsplsgb"
                             << (tables(1) << "1|"
                                           << "abc|4")
                             << 1 << "第2组数据：“abc”不是有效的数值。"
                             << QStringList{"in 2,4=abc", "in 3,3=0", "out 1,4="};
    // Two blanks are not an empty cell: they are refused rather than replaced by 0, and stay in
    // the grid.
    QTest::newRow("blanks in a value cell") << "jsplqqgl"
                                            << (tables(1) << "1|  "
                                                          << "3|4")
                                            << 1 << "第2组数据：“  ”不是有效的数值。" << QStringList{"in 3,3=  "};
    // Table 3 starts at input row 5 and would start at result row 7. The two finished blocks
    // before it are kept.
    QTest::newRow("a negative count") << "jsplsgb"
                                      << (tables(2) << "30|-3"
                                                    << "4|3")
                                      << 2 << "第3组数据：“-3”是负数，四格表数据不能为负数。"
                                      << QStringList{"out 1,7=", "in 3,5=-3"};
    QTest::newRow("a negative count for paired data")
        << "jsplpdzl" << QStringList{"-1|25", "14|5"} << 0 << "第1组数据：“-1”是负数，四格表数据不能为负数。"
        << QStringList{};
    // The grid shows 2.5 while the test computes with 3. For 3, 9, 11, 3 the one-sided p is 86255
    // / 9657700 = 0.0089; rounding down to 2 would give another value.
    QTest::newRow("a count that is not whole, for Fisher's test: rounded as on the command line")
        << "jsplqqgl"
        << (tables(1) << "2.5|9"
                      << "11|3")
        << 2 << "" << QStringList{"out 2,4=2.5", "out 5,6=0.0162", "out 7,6=0.0089"};
    // The second table has b = c = 0, so the statistic would divide by zero. Its block still gets
    // its totals, the reason stands in the statistic's cell and the Kappa cell stays empty. The
    // third table follows as usual: (|13 − 4| − 1)² / 17 = 3.765.
    QTest::newRow("no discordant pairs: said in the cell, and the run goes on")
        << "jsplpdzl"
        << (QStringList{"5|25", "14|5"} << "10|0"
                                        << "0|0"
                                        << "30|13"
                                        << "4|53")
        << 3 << "" << QStringList{"out 1,6=合计", "out 4,6=10", "out 5,6=b+c=0", "out 8,6=", "out 5,9=3.765(校正)"};
    // Unlike unreadable text, this fails only after the block's counts and labels are written. So
    // one block is expected together with the message, and just the statistic is missing.
    QTest::newRow("1e999 reads as a number; the statistic overflows")
        << "jsplsgb" << QStringList{"1e999|1", "1|1e999"} << 1 << "第1组数据：浮点运算错误：数值溢出。"
        << QStringList{"in 2,1=1e999", "out 2,1=1E999", "out 5,3="};
    // Fisher's test takes any n of whole counts, as the Fisher page does; a
    // count beyond the integers is refused there and here alike.
    QTest::newRow("1e999 for Fisher's test: not a count, as on the Fisher page")
        << "jsplqqgl" << QStringList{"1e999|1", "1|1"} << 1 << "第1组数据：“1E999”不是有效的整数。"
        << QStringList{"out 5,3="};
}

void BatchWindowTest::runs() {
    QFETCH(QString, commandName);
    QFETCH(QStringList, input);
    QFETCH(int, blocks);
    QFETCH(QString, message);
    QFETCH(QStringList, cells);

    // Row 300 belongs to block 100, so a shorter run would leave this text standing if it did not
    // clear the grid.
    out()->grid().setCell(5, 300, "old");  // a run empties the result grid first
    out()->showGrid();
    fillInput(in(), input);
    command(commandName.toUtf8().constData())->trigger();

    // The whole list is compared, so a second message or a repeated one fails as well.
    QCOMPARE(recorder->messages, message.isEmpty() ? QStringList{} : QStringList{message});
    // Every run ends in a final status text.
    QCOMPARE(window->statusText(), QString(message.isEmpty() ? "计算完成" : "计算未完成"));
    const TextGrid& result = out()->gridModel()->grid();
    // Block k covers rows 3k − 2 to 3k, with the group number on its first row and 合计 on its last.
    for (int k = 1; k <= blocks; ++k) {
        QCOMPARE(result.cell(0, 3 * k - 2), std::to_string(k));
        QCOMPARE(result.cell(1, 3 * k), std::string("合计"));
    }
    // With 100 blocks the grid is full: the next block would start at row 301, which does not
    // exist, and row 300 holds a real result.
    if (blocks < 100) {
        QCOMPARE(result.cell(0, 3 * blocks + 1), std::string());
        QCOMPARE(result.cell(5, 300), std::string());
    }
    // A check is cut at its first space and then at the first "=". Later ones are put back by
    // join, so "out 5,6=b+c=0" expects "b+c=0", and blanks after the "=" survive.
    for (const QString& check : cells) {
        const QStringList whereWhat = check.section(' ', 1).split('=');
        const QStringList at = whereWhat[0].split(',');
        const TextGrid& g = check.startsWith("in") ? in()->gridModel()->grid() : result;
        QCOMPARE(QString::fromStdString(g.cell(at[0].toInt(), at[1].toInt())), whereWhat.mid(1).join('='));
    }
    // What is shown is what the grids hold.
    QCOMPARE(out()->model()->index(3, 1).data().toString(), QString::fromStdString(result.cell(1, 3)));
}

void BatchWindowTest::fisherAfterChiSquareLeavesNoChiSquareText() {
    fillInput(in(), QStringList{"20|5", "5|10", "30|3", "4|3"});
    command("jsplsgb")->trigger();
    // The smallest expected count is 15 · 15 / 40 = 5.625, at least 5, so there is no correction:
    // (200 − 25)² · 40 / (25 · 15 · 25 · 15) = 8.711.
    QCOMPARE(rows(out(), 3, 3), QStringList{"|合计|25|15|40|8.711|0.0032|p<0.01|0.0062"});
    // 1 <= T = 1.05 < 5: corrected, (|90 − 12| − 20)² · 40 / (33 · 7 · 34 · 6) = 2.8554
    QCOMPARE(rows(out(), 6, 6), QStringList{"|合计|34|6|40|2.855(校正)|0.0911|p>0.05|0.0547"});

    command("jsplqqgl")->trigger();
    // The same cells now carry other columns, so the title row has to change with them. In the
    // second table both p values are 0.0547: with these margins no table in the opposite direction
    // is as improbable as the observed one.
    QCOMPARE(rows(out(), 0, 6),
             (QStringList{"组数||变量1|变量2|合计|双侧p值|双侧p值范围|单侧p值|单侧p值范围", "1|1|20|5|25||||",
                          "|2|5|10|15||||", "|合计|25|15|40|0.0062|p<0.01|0.0044|p<0.01", "2|1|30|3|33||||",
                          "|2|4|3|7||||", "|合计|34|6|40|0.0547|p>0.05|0.0547|p>0.05"}));
    // From row 7 to the end of the grid nothing may be left over.
    for (const QString& row : rows(out(), 7)) QCOMPARE(row, QString("||||||||"));
    QVERIFY(recorder->messages.isEmpty());
}

// Each shortcut key acts on the grid that has the keyboard focus. Both grids
// hold a 2 × 2 block with that block selected; a row gives the key, the
// focused grid and the expected change to each grid and the clipboard.
using GridChange = std::function<void(TextGrid& input, TextGrid& result)>;
// A test data column can carry only types known to Qt's meta-type system. The declaration has to
// stand at namespace scope, before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(GridChange)

void BatchWindowTest::shortcutsActOnTheFocusedGrid_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("resultFocused");
    QTest::addColumn<GridChange>("change");
    QTest::addColumn<QString>("clipboard");
    // Clears the 2 × 2 block at columns 2 and 3, rows 1 and 2. The test fills no other input
    // values, so this also describes Ctrl+E in the input grid.
    auto empty = [](TextGrid& g) {
        for (int r = 1; r <= 2; ++r)
            for (int c = 2; c <= 3; ++c) g.setCell(c, r, {});
    };
    const GridChange none = [](TextGrid&, TextGrid&) {};
    // Copied text has a tab between cells and CR LF after every row, the last one included.
    const QString inputBlock = "1\t2\r\n3\t4\r\n", resultBlock = "a\tb\r\nc\td\r\n";

    QTest::newRow("Ctrl+C in the result grid") << int(Qt::Key_C) << true << none << resultBlock;
    QTest::newRow("Ctrl+C in the input grid") << int(Qt::Key_C) << false << none << inputBlock;
    // The change is stored and runs after this function has returned, so it captures the helper by
    // value.
    QTest::newRow("Ctrl+X in the result grid")
        << int(Qt::Key_X) << true << GridChange([=](TextGrid&, TextGrid& out) { empty(out); }) << resultBlock;
    QTest::newRow("Ctrl+X in the input grid")
        << int(Qt::Key_X) << false << GridChange([=](TextGrid& in, TextGrid&) { empty(in); }) << inputBlock;
    // Clearing, unlike cutting, leaves the clipboard at the "clip" the test put there.
    QTest::newRow("Ctrl+D in the result grid")
        << int(Qt::Key_D) << true << GridChange([=](TextGrid&, TextGrid& out) { empty(out); }) << "clip";
    QTest::newRow("Ctrl+D in the input grid")
        << int(Qt::Key_D) << false << GridChange([=](TextGrid& in, TextGrid&) { empty(in); }) << "clip";
    QTest::newRow("Ctrl+E in the result grid: every cell, titles stay")
        << int(Qt::Key_E) << true << GridChange([](TextGrid&, TextGrid& out) { out.clearData(); }) << "clip";
    QTest::newRow("Ctrl+E in the input grid: the values, labels stay")
        << int(Qt::Key_E) << false << GridChange([=](TextGrid& in, TextGrid&) { empty(in); }) << "clip";
    // One pasted value goes into the top left cell of the selection; the other three selected
    // cells keep their text.
    QTest::newRow("Ctrl+V in the result grid")
        << int(Qt::Key_V) << true << GridChange([](TextGrid&, TextGrid& out) { out.setCell(2, 1, "clip"); }) << "clip";
    QTest::newRow("Ctrl+V in the input grid")
        << int(Qt::Key_V) << false << GridChange([](TextGrid& in, TextGrid&) { in.setCell(2, 1, "clip"); }) << "clip";
}

void BatchWindowTest::shortcutsActOnTheFocusedGrid() {
    QFETCH(int, key);
    QFETCH(bool, resultFocused);
    QFETCH(GridChange, change);
    QFETCH(QString, clipboard);

    fillInput(in(), {"1|2", "3|4"});
    TextGrid& result = out()->grid();
    for (const auto& [c, r, text] : {std::tuple{2, 1, "a"}, {3, 1, "b"}, {2, 2, "c"}, {3, 2, "d"}})
        result.setCell(c, r, text);
    out()->showGrid();
    // Both grids have the same block selected, so a key that reached the wrong grid, or both,
    // would show up in the comparison.
    select(in(), 2, 1, 3, 2);
    select(out(), 2, 1, 3, 2);
    // These are copies taken before the key press. The expected change is applied to them, and the
    // real grids are then compared with them in full, so side effects elsewhere are caught too.
    TextGrid expectedIn = in()->gridModel()->grid(), expectedOut = out()->gridModel()->grid();
    change(expectedIn, expectedOut);
    QApplication::clipboard()->setText("clip");

    BatchGrid* focused = resultFocused ? out() : in();
    focused->setFocus();
    QTest::keyClick(focused, static_cast<Qt::Key>(key), Qt::ControlModifier);
    QCOMPARE(rows(in()), rows(expectedIn));
    QCOMPARE(rows(out()), rows(expectedOut));
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
}

void BatchWindowTest::selectAllAndCleanVersusEmpty() {
    fillInput(in(), {"1|2", "3|4"});
    // 全选 takes the label columns too: a copy carries four columns per row.
    in()->setFocus();
    QTest::keyClick(in(), Qt::Key_A, Qt::ControlModifier);
    command("acopy1")->trigger();
    // The title row is not part of the copy: the text starts with data row 1, and the line count
    // below is 200, not 201.
    QVERIFY(QApplication::clipboard()->text().startsWith("1\t1\t1\t2\r\n\t2\t3\t4\r\n2\t1\t\t\r\n"));
    QCOMPARE(QApplication::clipboard()->text().count("\r\n"), 200);

    // 清空 keeps group numbers and row labels ...
    command("aclear1")->trigger();
    // The values are gone from rows 1 and 2, while "1", "1" and "2" remain in the label columns.
    QCOMPARE(rows(in(), 0, 3), (QStringList{"组数||变量1|变量2", "1|1||", "|2||", "2|1||"}));
    // ... 全选 then 清除 empties them as well; titles stay.
    fillInput(in(), {"1|2", "3|4"});
    command("aselall1")->trigger();
    command("aclean1")->trigger();
    QCOMPARE(rows(in(), 0, 3), (QStringList{"组数||变量1|变量2", "|||", "|||", "|||"}));
    // Only a new window brings them back; a run on the bare grid still works.
    fillInput(in(), tables(1));
    // The labels in the result come from the run itself, which counts the tables, and not from the
    // emptied input columns.
    command("jsplqqgl")->trigger();
    QCOMPARE(rows(out(), 1, 1), QStringList{"1|1|12|5|17||||"});

    // 全选 on the result grid: all nine columns of the 300 rows.
    command("aselall2")->trigger();
    command("acopy2")->trigger();
    // All nine columns are copied, so the four empty ones at the end of the row still give their
    // tabs.
    QVERIFY(QApplication::clipboard()->text().startsWith("1\t1\t12\t5\t17\t\t\t\t\r\n"));
    QCOMPARE(QApplication::clipboard()->text().count("\r\n"), 300);
}

void BatchWindowTest::enterNavigationAndTyping() {
    // Column first, then row, to match the grid's cell order.
    auto at = [this] { return std::pair{in()->currentIndex().column(), in()->currentIndex().row()}; };
    in()->setFocus();
    QTest::keyClick(in(), Qt::Key_Return);
    QCOMPARE(at(), std::pair(3, 1));
    QTest::keyClick(in(), Qt::Key_Return);  // from 变量2 to 变量1 of the next row
    QCOMPARE(at(), std::pair(2, 2));
    // The bottom right cell: row 200, column 3.
    in()->setCurrentIndex(in()->model()->index(200, 3));
    QTest::keyClick(in(), Qt::Key_Enter);  // the last cell: nowhere
    QCOMPARE(at(), std::pair(3, 200));
    in()->setCurrentIndex(in()->model()->index(5, 0));
    QTest::keyClick(in(), Qt::Key_Return);  // from a label column one to the right
    QCOMPARE(at(), std::pair(1, 5));

    // Label columns take no typing; value cells take any text, and Enter moves on.
    QTest::keyClicks(in(), "7x");
    // The focus would have moved to a cell editor if one had opened.
    QCOMPARE(QApplication::focusWidget(), in());
    // Row 5 is the first row of table 3, so its label is 1.
    QCOMPARE(in()->gridModel()->grid().cell(1, 5), std::string("1"));
    QCOMPARE(at(), std::pair(1, 5));
    in()->setCurrentIndex(in()->model()->index(1, 2));
    // The first key opens the editor and is its first character, so the remaining keys must go to
    // the widget that now has the focus.
    QTest::keyClick(in(), Qt::Key_Minus);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor != in());
    QTest::keyClicks(editor, "2.5 ");
    QTest::keyClick(editor, Qt::Key_Return);
    // The text is stored as typed, trailing blank included.
    QCOMPARE(in()->gridModel()->grid().cell(2, 1), std::string("-2.5 "));
    QCOMPARE(at(), std::pair(3, 1));

    // The result grid is read-only.
    out()->setFocus();
    out()->setCurrentIndex(out()->model()->index(1, 5));
    QTest::keyClicks(out(), "9");
    // F2 is the usual edit key of item views, so neither typing nor an explicit request may open
    // an editor.
    QTest::keyClick(out(), Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), out());
    QCOMPARE(out()->gridModel()->grid().cell(5, 1), std::string());
}

void BatchWindowTest::aCellBeingTypedBelongsToTheRun() {
    fillInput(in(), {"|5", "6|17"});
    in()->setFocus();
    QTest::keyClick(in(), Qt::Key_1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);  // "12" still in the cell editor
    // If the open editor's text were not taken over first, the first cell would still be empty and
    // the run would stop with the message about the first cell. With it the table is 12, 5, 6, 17,
    // total 40.
    QTest::mouseClick(window->findChild<QToolButton*>("pljsButton3"), Qt::LeftButton);
    QVERIFY2(recorder->messages.isEmpty(), qPrintable(recorder->messages.join("; ")));
    QCOMPARE(rows(out(), 3, 3), QStringList{"|合计|18|22|40|0.0095|p<0.01|0.0063|p<0.01"});
}

// A 300-row block pasted at 变量1 of the first row fills the 200 rows; the
// rest and a third column are dropped, the grid keeps its size and the
// result grid is not touched.
void BatchWindowTest::pastingMoreRowsThanTheGridHolds() {
    QString block;
    // Row i is i, i + 1000 and a surplus "x", so any row of the grid shows which pasted line it
    // came from.
    for (int i = 1; i <= 300; ++i) block += QString("%1\t%2\tx\r\n").arg(i).arg(i + 1000);
    QApplication::clipboard()->setText(block);
    const QStringList resultBefore = rows(out());
    in()->setFocus();
    QTest::keyClick(in(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(
        recorder->messages,
        QStringList{
            "粘贴的数据有300行，从第1行起只保留了200行，其余100行没有粘贴（输入表格最多容纳100组四格表，每组两行）。"
            "每行只有变量1、变量2两列，多出的数据没有粘贴；每行四个数值 a b c d 的数据会按一行一组粘贴成四格表。"});
    QCOMPARE(in()->model()->rowCount(), 201);
    QCOMPARE(in()->model()->columnCount(), 4);
    QCOMPARE(rows(in(), 0, 2), (QStringList{"组数||变量1|变量2", "1|1|1|1001", "|2|2|1002"}));
    QCOMPARE(rows(in(), 200, 200), QStringList{"|2|200|1200"});
    QCOMPARE(rows(out()), resultBefore);
    command("jsplsgb")->trigger();
    QCOMPARE(out()->gridModel()->grid().cell(4, 300), std::string("2798"));
}

// One table a line (a b c d, as the command line reads them) is laid out as
// tables a b / c d; what does not fit is counted in a message. Before, two
// of the four numbers were kept and paired into wrong tables, and 110
// tables became 100 without a word.
void BatchWindowTest::pastingOneTableALine() {
    QString lines;
    // Line i becomes the table i, 5 / 6, 17, so the first value tells which line a table came
    // from.
    for (int i = 1; i <= 110; ++i) lines += QString("%1 %2 %3 %4\n").arg(i).arg(5).arg(6).arg(17);
    QApplication::clipboard()->setText(lines);
    in()->setFocus();
    QTest::keyClick(in(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(recorder->messages,
             QStringList{"粘贴的数据有110组四格表（每行一组），从第1组起只保留了100组，其余10组没有粘贴"
                         "（输入表格最多容纳100组四格表）。"});
    QCOMPARE(rows(in(), 1, 4), (QStringList{"1|1|1|5", "|2|6|17", "2|1|2|5", "|2|6|17"}));
    QCOMPARE(rows(in(), 200, 200), QStringList{"|2|6|17"});
    command("jsplqqgl")->trigger();
    QCOMPARE(window->statusText(), QString("计算完成"));
    // Block 100 starts at result row 298, so all the tables that were kept have been computed.
    QCOMPARE(out()->gridModel()->grid().cell(0, 298), std::string("100"));

    // Ten tables fit without a word.
    recorder->messages.clear();
    // Two tables, one separated by blanks and one by tabs: both forms are read as four values a
    // line.
    QApplication::clipboard()->setText("1 2 3 4\r\n5\t6\t7\t8\r\n");
    // Sets the grid's own current cell, column then row, not the keyboard focus. The paste starts
    // there, and showGrid() brings the view in line before the key is pressed.
    in()->gridModel()->grid().setFocus(2, 1);
    in()->showGrid();
    QTest::keyClick(in(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(recorder->messages, QStringList{});
    QCOMPARE(rows(in(), 1, 4), (QStringList{"1|1|1|2", "|2|3|4", "2|1|5|6", "|2|7|8"}));
}

void BatchWindowTest::twoWindowsAtOnce() {
    BatchWindow* first = window;
    BatchWindow* second = openBatch();
    QVERIFY(second && second != first);
    fillInput(first->inputGrid(), tables(1));
    fillInput(second->inputGrid(), {"30|", "40|"});

    first->findChild<QAction*>("jsplsgb")->trigger();
    QCOMPARE(first->statusText(), QString("计算完成"));
    // An empty status text means no run has taken place in the second window.
    QCOMPARE(second->statusText(), QString());
    QCOMPARE(rows(second->resultGrid(), 1, 1), QStringList{"||||||||"});
    QCOMPARE(rows(second->inputGrid(), 1, 2), (QStringList{"1|1|30|", "|2|40|"}));

    // Keys of one window act on its own grids.
    select(second->inputGrid(), 2, 1, 2, 2);
    second->inputGrid()->setFocus();
    QTest::keyClick(second->inputGrid(), Qt::Key_C, Qt::ControlModifier);
    // The selection is one column wide, so the text has no tabs.
    QCOMPARE(QApplication::clipboard()->text(), QString("30\r\n40\r\n"));

    QPointer<BatchWindow> closed(first);
    first->close();
    QTRY_VERIFY(closed.isNull());
    second->findChild<QAction*>("jsplqqgl")->trigger();
    // The second window still works after the first is destroyed. Its empty 变量2 cells count as 0,
    // so the column total is 0 and both p values are 1.
    QCOMPARE(rows(second->resultGrid(), 3, 3), QStringList{"|合计|70|0|70|1|p>0.05|1|p>0.05"});
    QCOMPARE(rows(second->inputGrid(), 1, 2), (QStringList{"1|1|30|0", "|2|40|0"}));
    // The first window is gone, so the member is moved to the one still alive.
    window = second;
}

// Supplies main(): it creates the application object and runs the test slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
