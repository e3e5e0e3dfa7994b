// The grid kit on SGrid1 and SGrid2, and the row-by-column, paired and R×R
// pages, driven through objectNames, menus and keys.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "report/htmlcopy.hpp"
#include "ui/contingency_pages.hpp"
#include "ui/grid_undo.hpp"
#include "ui/report_pane.hpp"
#include "ui/string_grid.hpp"
#include "ui_test_support.hpp"

using tallymere::TextGrid;
using tallymere::ui::RxcPage;
using tallymere::ui::RxrPage;
using tallymere::ui::StringGrid;

namespace {

// The texts of a grid, row by row, headers included.
QStringList cells(StringGrid* g) {
    // The grid is read through the model's const access, header row 0 and header column 0
    // included. An empty cell leaves two bars side by side, so an empty data row 1 of three
    // columns reads "1|||".
    const TextGrid& t = g->gridModel()->grid();
    QStringList out;
    for (int r = 0; r < t.RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.ColCount(); ++c) row << QString::fromStdString(t.cell(c, r));
        out << row.join("|");
    }
    return out;
}

// Writes values from column 1 on, leaving the header column alone; fromRow 1 does the same for the
// header row. Rows are split at every single blank, so "10 20 " empties the third cell, while "10
// 20" leaves that cell as it was. A value that itself holds a blank cannot be written this way.
void fill(StringGrid* g, const QStringList& rows, int fromRow = 1) {
    TextGrid& t = g->grid();
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList values = rows[r].split(' ');
        for (int c = 0; c < values.size(); ++c) t.setCell(c + 1, r + fromRow, values[c].toStdString());
    }
    // The values went straight into the TextGrid, past the model, so the view is brought up to
    // date here.
    g->showGrid();
}

// Takes the column first, like TextGrid's cell and setCell; the model's index takes the row first,
// hence the swap.
void focusCell(StringGrid* g, int col, int row) {
    g->setFocus();
    g->setCurrentIndex(g->model()->index(row, col));
}

}  // namespace

// Each private slot below init and cleanup is one test. Qt Test calls init before and cleanup
// after every one of them, so each test starts with a new window, a 3 × 3 table on both grids, and
// the SGrid1 page in front.
class ContingencyPagesTest : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the sink stands before the window is made, and both pages are opened
    // before their children are looked up, since findChild gives null for a page that does not
    // exist yet. Opening "hcl" last leaves SGrid1's page in front, so tests that type on another
    // page open that page first.
    void init() {
        unexpected = std::make_unique<RecordingSink>();  // no test may block on a message box
        window = openWindow(folder);
        window->action("rrpdzl")->trigger();  // pages are made when first opened
        window->action("hcl")->trigger();
        sgrid1 = window->findChild<StringGrid*>("SGrid1");
        sgrid2 = window->findChild<StringGrid*>("SGrid2");
        rxc = window->findChild<RxcPage*>("kfhclPage1");
        rxr = window->findChild<RxrPage*>("kfrrPage3");
    }
    // The window goes first, so a message raised while it closes still reaches the sink and is
    // checked. Tests that expect messages put up a RecordingSink of their own, which takes them,
    // so this list must stay empty.
    void cleanup() {
        window.reset();
        QVERIFY2(unexpected->messages.isEmpty(), qPrintable(unexpected->messages.join("; ")));
        unexpected.reset();
    }

    void pasteLandsAtTheFocusedCell();
    void pasteEdgeCases();
    void copiedBlocksPasteBackAsTheSameCells();
    void negativeValuesAreRefusedWithTheGridAsTyped();
    void selectAllThenCleanEqualsEmpty();
    void cutLeavesTheClipboard();
    void enterNavigationAndComputeOnSGrid1();
    void enterNavigationAndComputeOnSGrid2();
    void typingIntoACellThenEnter();
    void negativeNumbersDrawRed();
    void headerCrossHairFollowsTheCurrentCell();
    void rowSpinnerEmptiesAndRenumbers();
    void typedSizesApplyWhenTheEditIsLeft();
    void largerPastesGrowTheTable();
    void spinnerArrowsAreNoTabStops();
    void sizeEditsThatAreNotIntegers();
    void clearButtonResizesFromTheEdits();
    void formatSwitches();
    void computingTwiceGivesTheSameGridAndReport();
    void openingThePageKeepsTheTotals();
    void pairedPageByKeyboard();
    void rxrPage();

private:
    // Looks the item up by objectName anywhere in the window, so the grids' context menu entries
    // can be triggered without opening the menu.
    QAction* menuItem(const char* name) { return window->findChild<QAction*>(name); }
    QLineEdit* edit(const char* name) { return lineEdit(window.get(), name); }
    // The full qualification is needed: inside the class the bare name would find this member
    // instead of the report function.
    std::string reportText() { return tallymere::report::reportText(window->reportPane()->report()); }

    // Declared before the window and so destroyed after it: the settings folder outlives the
    // window that uses it.
    SettingsFolder folder;
    std::unique_ptr<RecordingSink> unexpected;
    std::unique_ptr<tallymere::MainWindow> window;
    // Looked up by init and owned by the window; all four pointers dangle once cleanup has reset
    // it, until the next init sets them again.
    StringGrid* sgrid1 = nullptr;
    StringGrid* sgrid2 = nullptr;
    RxcPage* rxc = nullptr;
    RxrPage* rxr = nullptr;
};

void ContingencyPagesTest::pasteLandsAtTheFocusedCell() {
    // One step on each spinner turns the 3 × 3 table into 4 × 4. The model also counts the header
    // row and column, hence the 5 below.
    window->findChild<tallymere::ui::UpDown*>("UpDown1")->stepUp();
    window->findChild<tallymere::ui::UpDown*>("UpDown2")->stepUp();
    QCOMPARE(sgrid1->model()->rowCount(), 5);
    QCOMPARE(sgrid1->model()->columnCount(), 5);
    QString block;
    // Every value tells its place in the block: row r, column c (both from 0) holds r * 10 + c +
    // 1, so the first row is 1 to 5 and the last 41 to 45. A shifted or swapped paste would show
    // at once.
    for (int r = 0; r < 5; ++r)
        block += QString("%1\t%2\t%3\t%4\t%5\r\n")
                     .arg(r * 10 + 1)
                     .arg(r * 10 + 2)
                     .arg(r * 10 + 3)
                     .arg(r * 10 + 4)
                     .arg(r * 10 + 5);
    QApplication::clipboard()->setText(block);
    // A 5 × 5 block starting at column 3, row 3 ends at column 7, row 7, so three rows and three
    // columns have to be added.
    focusCell(sgrid1, 3, 3);
    QTest::keyClick(sgrid1, Qt::Key_V, Qt::ControlModifier);
    // The block does not fit from there: the table grows to hold all of it.
    QCOMPARE(cells(sgrid1),
             (QStringList{"|变量1|变量2|变量3|变量4|变量5|变量6|变量7", "1|||||||", "2|||||||", "3|||1|2|3|4|5",
                          "4|||11|12|13|14|15", "5|||21|22|23|24|25", "6|||31|32|33|34|35", "7|||41|42|43|44|45"}));

    // With a block selected, the paste starts at the focused cell, not the corner.
    sgrid1->selectionModel()->select(QItemSelection(sgrid1->model()->index(1, 1), sgrid1->model()->index(2, 2)),
                                     QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell to row 2, column 2 and keeps the selection. The view's own
    // setCurrentIndex, as in focusCell, would replace the selection, and the two possible starting
    // cells could no longer be told apart.
    sgrid1->selectionModel()->setCurrentIndex(sgrid1->model()->index(2, 2), QItemSelectionModel::NoUpdate);
    QApplication::clipboard()->setText("x");
    menuItem("MenuItem24")->trigger();
    QCOMPARE(cells(sgrid1)[2], QString("2||x|||||"));
    QCOMPARE(cells(sgrid1)[1], QString("1|||||||"));
}

void ContingencyPagesTest::pasteEdgeCases() {
    focusCell(sgrid1, 1, 1);
    QApplication::clipboard()->setText(
        "1\t\t3\r\n");  // a double TAB encloses an empty cell; the final CR LF makes no row
    QTest::keyClick(sgrid1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cells(sgrid1), (QStringList{"|变量1|变量2|变量3", "1|1||3", "2|||", "3|||"}));
    // Pasting from an empty clipboard must leave the grid alone, the focused cell included.
    QApplication::clipboard()->clear();
    QTest::keyClick(sgrid1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cells(sgrid1)[1], QString("1|1||3"));
}

// A block with empty cells (first, inside, last, a whole row) and a value
// with a blank, copied with the grid's menu and pasted over other values,
// gives back the same cells: the empty cells empty their targets.
void ContingencyPagesTest::copiedBlocksPasteBackAsTheSameCells() {
    // Each grid has its own set of menu entries, so each case names the copy and paste entries
    // that belong to its grid.
    struct Case {
        StringGrid* grid;
        const char* copy;
        const char* paste;  // the menu items
    } cases[] = {{sgrid1, "MenuItem23", "MenuItem24"}, {sgrid2, "MenuItem29", "MenuItem30"}};
    // The fourth row is needed: a block of two rows pasted at row 3 ends at row 4 and fits without
    // growing the table.
    window->findChild<tallymere::ui::UpDown*>("UpDown1")->stepUp();  // SGrid1: 4 × 3
    window->findChild<tallymere::ui::UpDown*>("rrUpDown1")->stepUp();  // SGrid2: 4 × 4
    for (const Case& c : cases) {
        fill(c.grid, {"x x x", "x x x", "x x x", "x x x"});
        TextGrid& t = c.grid->grid();
        // Set cell by cell below, since fill would split "1 000" at its blank into two values.
        const QStringList source[2] = {{"", "1 000", ""}, {"", "", ""}};
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col) t.setCell(col + 1, r + 1, source[r][col].toStdString());
        c.grid->showGrid();
        c.grid->selectionModel()->select(QItemSelection(c.grid->model()->index(1, 1), c.grid->model()->index(2, 3)),
                                         QItemSelectionModel::ClearAndSelect);
        menuItem(c.copy)->trigger();
        // TABs stand between the cells and CR LF ends each row, so a row of three empty cells
        // still gives two TABs and keeps its width.
        QCOMPARE(QApplication::clipboard()->text(), QString("\t1 000\t\r\n\t\t\r\n"));
        // The target cells all hold "x" from the fill above, so an empty cell that was skipped in
        // the paste would leave its "x" behind.
        focusCell(c.grid, 1, 3);
        menuItem(c.paste)->trigger();
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col) QCOMPARE(QString::fromStdString(t.cell(col + 1, r + 3)), source[r][col]);

        // A one-column block has no TAB, yet its blank-holding and empty
        // cells come back too: the copy marks the clipboard as our own block.
        for (int r = 3; r <= 4; ++r)
            for (int col = 2; col <= 3; ++col) t.setCell(col, r, "x");
        c.grid->showGrid();
        // Rows 1 and 2 of column 2 hold "1 000" and nothing, the two kinds of cell that plain text
        // without a TAB would leave unclear.
        c.grid->selectionModel()->select(QItemSelection(c.grid->model()->index(1, 2), c.grid->model()->index(2, 2)),
                                         QItemSelectionModel::ClearAndSelect);
        menuItem(c.copy)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("1 000\r\n\r\n"));
        focusCell(c.grid, 2, 3);
        menuItem(c.paste)->trigger();
        QCOMPARE(QString::fromStdString(t.cell(2, 3)), QString("1 000"));
        QCOMPARE(QString::fromStdString(t.cell(2, 4)), QString());
        QCOMPARE(QString::fromStdString(t.cell(3, 3)), QString("x"));  // no spill into the next column

        // The same text from elsewhere keeps the text rule: blanks separate.
        QApplication::clipboard()->setText("5 6\r\n");
        // Replacing the clipboard text drops the mark of the grid's own copy, so "5 6" now fills
        // two cells of row 4, where "1 000" stayed in one.
        focusCell(c.grid, 1, 4);
        menuItem(c.paste)->trigger();
        QCOMPARE(QString::fromStdString(t.cell(1, 4)), QString("5"));
        QCOMPARE(QString::fromStdString(t.cell(2, 4)), QString("6"));
    }
}

void ContingencyPagesTest::negativeValuesAreRefusedWithTheGridAsTyped() {
    // Takes the messages expected here, which keeps the fixture's own sink empty for the check in
    // cleanup.
    RecordingSink messages;
    // Runs one computation that must be refused: exactly one message, every cell as before, and an
    // empty report. A failed check returns from the lambda only, so the later cases still run,
    // though the test counts as failed.
    auto refused = [&](StringGrid* grid, const char* compute, const QString& message) {
        messages.messages.clear();
        const QStringList typed = cells(grid);
        window->action(compute)->trigger();
        QCOMPARE(messages.messages, QStringList{message});
        QCOMPARE(cells(grid), typed);
        QVERIFY(window->reportPane()->report().empty());
    };
    // Text is refused first in reading order, never counted as 0.
    fill(sgrid1, {"10 20 abc", "-5 40 ", "1 2 3"});
    refused(sgrid1, "jshcl", "第1行第3列“abc”不是有效的数值。");
    // The blank at the end of the first row empties the cell that held "abc". The empty cell
    // itself is not complained about, so the first fault found is now -5 in row 2, column 1.
    fill(sgrid1, {"10 20 ", "-5 40 ", "1 2 3"});
    refused(sgrid1, "jshcl", "第2行第1列的数值不能为负数。");
    // This format has a column headed "%", and the message names it after the row and column
    // numbers.
    window->findChild<QRadioButton*>("hclRadioButton3")->click();
    fill(sgrid1, {"50 20", "40 -35", "30 10"});
    refused(sgrid1, "jshcl", "第2行第2列（%）的数值不能为负数。");

    window->action("rrpdzl")->trigger();
    fill(sgrid2, {"20 5 3", "2 30 4", "1 -6 25"});
    refused(sgrid2, "jsrrpdzl", "第3行第2列的数值不能为负数。");
    sgrid2->grid().setCell(2, 3, "6");
    window->action("jsrrpdzl")->trigger();  // completes the grid with its totals
    // The grid now carries its totals and the pane a report. The refusal must leave the totals
    // standing, although they no longer match the data, and must empty the report.
    sgrid2->grid().setCell(1, 2, "-2");
    refused(sgrid2, "jsrrpdzl", "第2行第1列的数值不能为负数。");

    window->action("pdzl")->trigger();
    // Enter moves on to the next box, so -13 lands in b. Nothing is checked yet: the computation
    // starts with Enter in the fourth box.
    for (const char* value : {"30", "-13", "4"}) typeIntoFocus(value, Qt::Key_Return);
    // The list still holds the message of the last refusal on SGrid2.
    messages.messages.clear();
    typeIntoFocus("53", Qt::Key_Return);
    QCOMPARE(messages.messages, QStringList{"第1行第2列（b）的数值不能为负数。"});
    QCOMPARE(edit("pdzlEdit2")->text(), QString("-13"));
    QVERIFY(window->reportPane()->report().empty());
}

void ContingencyPagesTest::selectAllThenCleanEqualsEmpty() {
    fill(sgrid1, {"1 2 3", "4 5 6", "7 8 9"});
    menuItem("MenuItem21")->trigger();
    menuItem("MenuItem25")->trigger();
    const QStringList afterClean = cells(sgrid1);
    fill(sgrid1, {"1 2 3", "4 5 6", "7 8 9"});
    // Only one cell is current here, so MenuItem26 has to empty the whole table without a
    // selection. Both ways keep the column names and row numbers.
    focusCell(sgrid1, 2, 2);
    menuItem("MenuItem26")->trigger();
    QCOMPARE(cells(sgrid1), afterClean);
    QCOMPARE(afterClean, (QStringList{"|变量1|变量2|变量3", "1|||", "2|||", "3|||"}));

    fill(sgrid2, {"1 2 3", "4 5 6", "7 8 9"});
    focusCell(sgrid2, 1, 1);
    // Delete empties the focused cell alone; its neighbours 2 and 3 stay.
    QTest::keyClick(sgrid2, Qt::Key_Delete);
    QCOMPARE(cells(sgrid2)[1], QString("变量1||2|3"));
}

void ContingencyPagesTest::cutLeavesTheClipboard() {
    fill(sgrid1, {"1 2 3", "4 5 6"});
    sgrid1->selectionModel()->select(QItemSelection(sgrid1->model()->index(1, 1), sgrid1->model()->index(2, 2)),
                                     QItemSelectionModel::ClearAndSelect);
    // Puts the current cell on a corner of the block without touching the selection, so what is
    // cut is decided by the selected 2 × 2 block.
    sgrid1->selectionModel()->setCurrentIndex(sgrid1->model()->index(1, 1), QItemSelectionModel::NoUpdate);
    menuItem("MenuItem22")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("1\t2\r\n4\t5\r\n"));
    QCOMPARE(cells(sgrid1)[1], QString("1|||3"));
    QCOMPARE(cells(sgrid1)[2], QString("2|||6"));
    sgrid1->selectionModel()->select(QItemSelection(sgrid1->model()->index(1, 3), sgrid1->model()->index(2, 3)),
                                     QItemSelectionModel::ClearAndSelect);
    // The block cut before is still on the clipboard, so the text checked next can only come from
    // this key.
    QTest::keyClick(sgrid1, Qt::Key_C, Qt::ControlModifier);  // the grid's own copy
    QCOMPARE(QApplication::clipboard()->text(), QString("3\r\n6\r\n"));
}

void ContingencyPagesTest::enterNavigationAndComputeOnSGrid1() {
    fill(sgrid1, {"10 20 5", "30 40 5", "10 10 10"});
    focusCell(sgrid1, 1, 1);
    QTest::keyClick(sgrid1, Qt::Key_Return);
    QCOMPARE(sgrid1->currentIndex().column(), 2);
    QTest::keyClick(sgrid1, Qt::Key_Return);
    QTest::keyClick(sgrid1, Qt::Key_Return);  // last column: first column of the next row
    QCOMPARE(sgrid1->currentIndex().row(), 2);
    QCOMPARE(sgrid1->currentIndex().column(), 1);
    QTest::keyClick(sgrid1, Qt::Key_Return, Qt::ControlModifier);  // Ctrl+Enter: on to the next row
    QCOMPARE(sgrid1->currentIndex().row(), 3);
    QCOMPARE(sgrid1->currentIndex().column(), 1);
    focusCell(sgrid1, 3, 3);
    // None of the Enter keys so far was pressed in the last cell, so nothing may have been
    // computed yet.
    QVERIFY(window->reportPane()->report().empty());
    QTest::keyClick(sgrid1, Qt::Key_Return);  // last cell: compute
    // rfind with position 0 can match only at the start, so this tests how the report begins. A 3
    // × 3 table has (3 - 1) * (3 - 1) = 4 degrees of freedom.
    QVERIFY(reportText().rfind("\t卡方检验\r\n自由度\t4\r\n", 0) == 0);
    // After computing, SGrid1 goes back to its first cell, unlike SGrid2 in the next test.
    QCOMPARE(sgrid1->currentIndex(), sgrid1->model()->index(1, 1));
}

void ContingencyPagesTest::enterNavigationAndComputeOnSGrid2() {
    window->action("rrpdzl")->trigger();
    fill(sgrid2, {"20 5 3", "2 30 4", "1 6 25"});
    // Column 3 of row 2 is the end of a row but not the last cell, so Enter goes to row 3, column
    // 1 and computes nothing.
    focusCell(sgrid2, 3, 2);
    QTest::keyClick(sgrid2, Qt::Key_Return);
    QCOMPARE(sgrid2->currentIndex(), sgrid2->model()->index(3, 1));
    focusCell(sgrid2, 3, 3);
    QTest::keyClick(sgrid2, Qt::Key_Return);
    // The chi-square compares the cells mirrored across the diagonal: (5 - 2)² / 7 + (3 - 1)² / 4
    // + (4 - 6)² / 10 = 2.686, one term for each of the 3 pairs, hence 3 degrees of freedom. For
    // Kappa, observed agreement is 75 / 96 = 0.781 and expected agreement 3144 / 9216 = 0.341,
    // which gives 0.440 / 0.659 = 0.668.
    QCOMPARE(reportText(),
             std::string(
                 "\t卡方检验\r\n自由度\t3\r\n卡方\t2.686\r\np(双侧)\t0.4426\r\np值范围\tp>0.05\r\nKappa\t0.668\r\n"));
    QCOMPARE(sgrid2->currentIndex(), sgrid2->model()->index(3, 3));  // the focus stays
    // The added row holds the column sums, such as 20 + 2 + 1 = 23, and ends with the grand total.
    QCOMPARE(cells(sgrid2)[4], QString("合计|23|41|32|96"));
}

void ContingencyPagesTest::typingIntoACellThenEnter() {
    focusCell(sgrid1, 1, 1);
    QTest::keyClick(sgrid1, Qt::Key_Minus);  // a key starts editing; nothing is filtered
    // Editing moves the focus from the grid to an editor widget, so the remaining keys must go
    // there.
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor != sgrid1);
    QTest::keyClicks(editor, "2.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(cells(sgrid1)[1], QString("1|-2.5||"));
    // The Enter that ends editing also moves on to the next cell, as it does when no editor is
    // open.
    QCOMPARE(sgrid1->currentIndex(), sgrid1->model()->index(1, 2));

    // A value still being typed when 计算 is clicked takes part in the
    // computation: the flat button never takes the focus from the editor.
    fill(sgrid1, {"10 20 30", "20 10 30", "5 5 5"});
    focusCell(sgrid1, 3, 3);
    // The first key replaces the old value: "4" and then "0" turn the 5 into 40, not 540. No Enter
    // follows, so the value is still in the editor when the button is clicked.
    QTest::keyClick(sgrid1, Qt::Key_4);
    QWidget* typing = QApplication::focusWidget();
    QTest::keyClicks(typing, "0");
    window->findChild<QToolButton*>("jshclbutton1")->click();
    // The row total 5 + 5 + 40 = 50 shows that the typed value was stored before the sums were
    // made.
    QCOMPARE(cells(sgrid1)[3], QString("3|5|5|40|50"));
}

void ContingencyPagesTest::negativeNumbersDrawRed() {
    // Three values near the rule's edges: a true negative, a minus sign on a zero, and text that
    // is no number.
    fill(sgrid1, {"-2.5 -0 abc"});
    // A cell without a colour of its own gives an invalid QColor, which also differs from red.
    auto colour = [this](int col) { return sgrid1->model()->index(1, col).data(Qt::ForegroundRole).value<QColor>(); };
    QCOMPARE(colour(1), QColor(255, 0, 0));
    QVERIFY(colour(2) != QColor(255, 0, 0));
    QVERIFY(colour(3) != QColor(255, 0, 0));
    QCOMPARE(sgrid1->model()->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(sgrid1->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
}

void ContingencyPagesTest::headerCrossHairFollowsTheCurrentCell() {
    static const char* const items[6] = {"a", "b", "c", "d", "e", "f"};
    StringGrid grid("crossHair", TextGrid(4, 4), "menu", items, nullptr);
    const QColor highlight(Qt::darkCyan);
    // With no background set the role gives an invalid QColor, so an unlit cell never equals the
    // highlight.
    auto lit = [&](int row, int col) {
        return grid.model()->index(row, col).data(Qt::BackgroundRole).value<QColor>() == highlight;
    };
    QVERIFY(!lit(0, 1));  // off until a colour is set: SGrid1 and SGrid2 have none
    grid.gridModel()->setHeaderHighlight(highlight);
    grid.setCurrentIndex(grid.model()->index(2, 2));
    QVERIFY(lit(0, 2) && lit(2, 0));
    // Only the two headers in line with the current cell light up; the corner and the current cell
    // itself do not.
    QVERIFY(!lit(0, 1) && !lit(1, 0) && !lit(0, 0) && !lit(2, 2));
    grid.setCurrentIndex(grid.model()->index(3, 1));
    QVERIFY(lit(0, 1) && lit(3, 0));
    QVERIFY(!lit(0, 2) && !lit(2, 0));  // the old column and row let go
}

void ContingencyPagesTest::rowSpinnerEmptiesAndRenumbers() {
    fill(sgrid1, {"1 2 3", "4 5 6", "7 8 9"});
    auto* rows = window->findChild<tallymere::ui::UpDown*>("UpDown1");
    // Any change of the row count empties the data and numbers the rows again, even when the table
    // grows.
    rows->stepUp();
    QCOMPARE(cells(sgrid1), (QStringList{"|变量1|变量2|变量3", "1|||", "2|||", "3|||", "4|||"}));
    // setText changes the edit alone, while the grid still has 4 rows. The spinner counts from the
    // text, so the next step goes from 2 to 1, which is raised to the minimum of 2.
    edit("hclEdit1")->setText("2");
    rows->stepDown();  // to 1: shown as 2
    QCOMPARE(edit("hclEdit1")->text(), QString("2"));
    QCOMPARE(sgrid1->model()->rowCount(), 3);
    rows->stepDown();  // to 0
    QCOMPARE(edit("hclEdit1")->text(), QString("2"));
    QCOMPARE(sgrid1->model()->rowCount(), 3);
}

// A size typed into 行 or 列 applies when the edit is left, by Enter, by Tab
// or by a click elsewhere, as a spinner click does; rows are numbered
// without gaps, also after the spinners.
void ContingencyPagesTest::typedSizesApplyWhenTheEditIsLeft() {
    // The cases build on each other: each starts from the size the one before it left, 3 × 3, then
    // 5 × 3, 5 × 5, 2 × 5 and 2 × 4.
    const struct {
        const char* edit;
        const char* typed;
        int key;  // 0: the focus moves to the grid
        int rows, cols;
    } cases[] = {
        {"hclEdit1", "5", Qt::Key_Return, 5, 3},
        {"hclEdit2", "5", Qt::Key_Tab, 5, 5},
        {"hclEdit1", "2", 0, 2, 5},
        {"hclEdit2", "4", Qt::Key_Enter, 2, 4},
    };
    for (const auto& c : cases) {
        // Puts 1 and 2 into the first row so that the check at the end of the loop can see the
        // table being emptied.
        fill(sgrid1, {"1 2"});
        QLineEdit* e = edit(c.edit);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, c.typed);
        if (c.key) {
            QTest::keyClick(e, static_cast<Qt::Key>(c.key));
        } else {
            sgrid1->setFocus();
        }
        // Names the case in a failure message, such as "hclEdit1 5".
        const QByteArray what = QByteArray(c.edit) + " " + c.typed;
        QCOMPARE(sgrid1->model()->rowCount(), c.rows + 1);
        QCOMPARE(sgrid1->model()->columnCount(), c.cols + 1);
        const QStringList shown = cells(sgrid1);
        for (int r = 1; r <= c.rows; ++r) QVERIFY2(shown[r].startsWith(QString::number(r) + "|"), what);
        QVERIFY2(!shown[1].contains("1|1|2"), what);  // a new size empties the table, as the spinners do
    }
    // The same size again changes nothing: the data stay.
    fill(sgrid1, {"7 8"});
    edit("hclEdit1")->setFocus();
    QTest::keyClick(edit("hclEdit1"), Qt::Key_Return);
    QCOMPARE(cells(sgrid1)[1], QString("1|7|8||"));

    // The spinner from 2 to 6 rows: numbered 1 to 6.
    auto* rows = window->findChild<tallymere::ui::UpDown*>("UpDown1");
    // The table has 2 rows after the last case above, so four steps make 6.
    for (int i = 0; i < 4; ++i) rows->stepUp();
    QStringList numbers;
    for (const QString& row : cells(sgrid1).mid(1)) numbers << row.section('|', 0, 0);
    QCOMPARE(numbers, (QStringList{"1", "2", "3", "4", "5", "6"}));
}

// A block larger than the table grows it to hold the whole block (undone
// as one step); beyond the size limit, the status line says what was left.
void ContingencyPagesTest::largerPastesGrowTheTable() {
    QString block;
    for (int r = 1; r <= 5; ++r)
        block += QString("%1\t%2\t%3\t%4\t%5\r\n").arg(r).arg(r * 2).arg(r * 3).arg(r * 4).arg(r * 5);
    // Here the 5 × 5 block starts at the first cell of a 3 × 3 table, so the table ends up exactly
    // as large as the block, and both size edits must follow it.
    QApplication::clipboard()->setText(block);
    focusCell(sgrid1, 1, 1);
    QTest::keyClick(sgrid1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cells(sgrid1), (QStringList{"|变量1|变量2|变量3|变量4|变量5", "1|1|2|3|4|5", "2|2|4|6|8|10",
                                         "3|3|6|9|12|15", "4|4|8|12|16|20", "5|5|10|15|20|25"}));
    QCOMPARE(edit("hclEdit1")->text(), QString("5"));
    QCOMPARE(edit("hclEdit2")->text(), QString("5"));
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
    // One undo has to bring back the cells, the table size and the numbers in both edits.
    sgrid1->undoStack()->undo();
    QCOMPARE(cells(sgrid1), (QStringList{"|变量1|变量2|变量3", "1|||", "2|||", "3|||"}));
    QCOMPARE(edit("hclEdit1")->text(), QString("3"));
    QCOMPARE(edit("hclEdit2")->text(), QString("3"));

    // Totals of a computation do not end up inside the grown table.
    fill(sgrid1, {"10 20 30", "40 50 60", "70 80 90"});
    window->action("jshcl")->trigger();
    QCOMPARE(cells(sgrid1).last().section('|', 0, 0), QString("合计"));
    QApplication::clipboard()->setText("1\r\n2\r\n3\r\n4\r\n");
    // Four values from row 2 on need rows 2 to 5. The totals row stood at row 4, so it has to go
    // before the table grows, and the totals column goes with it.
    focusCell(sgrid1, 1, 2);
    QTest::keyClick(sgrid1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cells(sgrid1),
             (QStringList{"|变量1|变量2|变量3", "1|10|20|30", "2|1|50|60", "3|2|80|90", "4|3||", "5|4||"}));

    // Beyond the limits: 1000 rows; two columns in the formats 2 and 3.
    const struct {
        const char* format;
        QString text;
        int rows, cols;
        const char* said;
    } cases[] = {
        {"hclRadioButton1", QString("1\r\n").repeated(1002), 1000, 3, "有2行未粘贴"},
        {"hclRadioButton2", "50\t10\t3\t4\r\n", 3, 2, "有2列未粘贴"},
    };
    for (const auto& c : cases) {
        window->findChild<QRadioButton*>(c.format)->click();
        // Each case starts from an empty table of 3 rows, since the first one leaves 1000 behind.
        edit("hclEdit1")->setText("3");
        rxc->qchclbutton1Click();
        // A message left by the case before could otherwise pass for this one's.
        window->statusBar()->clearMessage();
        QApplication::clipboard()->setText(c.text);
        focusCell(sgrid1, 1, 1);
        QTest::keyClick(sgrid1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(sgrid1->model()->rowCount(), c.rows + 1);
        QCOMPARE(sgrid1->model()->columnCount(), c.cols + 1);
        QVERIFY2(window->statusBar()->currentMessage().contains(QString::fromUtf8(c.said)),
                 qPrintable(window->statusBar()->currentMessage()));
    }
    QCOMPARE(cells(sgrid1)[1], QString("1|50|10"));
}

void ContingencyPagesTest::spinnerArrowsAreNoTabStops() {
    for (const char* name : {"UpDown1", "UpDown2", "rrUpDown1"})
        for (const QToolButton* arrow : window->findChild<QWidget*>(name)->findChildren<QToolButton*>())
            QCOMPARE(arrow->focusPolicy(), Qt::NoFocus);
    // Tab goes from the row edit straight to the column edit; Up steps the edit.
    edit("hclEdit1")->setFocus();
    QTest::keyClick(edit("hclEdit1"), Qt::Key_Tab);
    QCOMPARE(focusName(), QString("hclEdit2"));
    // Up raises 3 to 4 and applies it at once, without leaving the edit; the model counts 5 with
    // the header column.
    QTest::keyClick(edit("hclEdit2"), Qt::Key_Up);
    QCOMPARE(sgrid1->model()->columnCount(), 5);
}

void ContingencyPagesTest::sizeEditsThatAreNotIntegers() {
    RecordingSink messages;
    fill(sgrid1, {"1 2 3"});
    edit("hclEdit1")->setText("abc");
    // Called directly, the spinner's slot applies whatever the edit holds, with no step that would
    // change the number first.
    rxc->UpDown1Click();
    QCOMPARE(messages.messages, QStringList{"“abc”不是有效的整数。"});
    QCOMPARE(cells(sgrid1)[1], QString("1|1|2|3"));  // stopped before touching the grid
    // The text is still "abc". The grid is emptied before the size is read, so the data and the
    // column names are gone while the row numbers and the old size remain.
    rxc->qchclbutton1Click();  // the clear button stops only after emptying
    QCOMPARE(cells(sgrid1), (QStringList{"|||", "1|||", "2|||", "3|||"}));

    // A size beyond the grid's limit is refused with a message (it overflowed
    // and emptied the grid), the grid as it was.
    messages.messages.clear();
    fill(sgrid1, {"1 2 3"});
    // The first is the largest 32-bit int, so adding the header row to it would overflow; the
    // second is the first size past the limit.
    for (const char* size : {"2147483647", "1001"}) {
        edit("hclEdit1")->setText(size);
        rxc->UpDown1Click();
        QCOMPARE(messages.messages.size(), 1);
        // takeFirst also empties the list, so the count of 1 holds for the next size too.
        QCOMPARE(messages.messages.takeFirst(), "表格最多1000行、1000列，“" + QString(size) + "”超出了这个范围。");
        QCOMPARE(cells(sgrid1)[1], QString("1|1|2|3"));
    }
    // The limit itself is accepted: 1000 data rows and the header row.
    edit("hclEdit1")->setText("1000");
    rxc->UpDown1Click();
    QCOMPARE(sgrid1->model()->rowCount(), 1001);
}

void ContingencyPagesTest::clearButtonResizesFromTheEdits() {
    fill(sgrid1, {"1 2 3"});
    // Only the text changes here; the table keeps 3 rows until the button reads the edit.
    edit("hclEdit1")->setText("5");
    window->findChild<QToolButton*>("qchclbutton1")->click();
    // Every row numbered, the added ones too.
    QCOMPARE(cells(sgrid1), (QStringList{"|变量1|变量2|变量3", "1|||", "2|||", "3|||", "4|||", "5|||"}));

    // It ends on cell (1, 1), so a following Enter does not compute an empty
    // table from the old current cell.
    focusCell(sgrid1, 3, 3);
    window->findChild<QToolButton*>("qchclbutton1")->click();
    QCOMPARE(sgrid1->currentIndex().row(), 1);
    QCOMPARE(sgrid1->currentIndex().column(), 1);
}

void ContingencyPagesTest::formatSwitches() {
    window->findChild<tallymere::ui::UpDown*>("UpDown2")->stepUp();  // 3 × 4
    // The last two columns hold values the two-column format has no place for; switching to it
    // must drop them and keep the first two.
    fill(sgrid1, {"50 10 1 2", "40 14 3 4", "30 6 5 6"});
    window->findChild<QRadioButton*>("hclRadioButton2")->click();
    QCOMPARE(edit("hclEdit2")->text(), QString("2"));
    QVERIFY(!edit("hclEdit2")->isEnabled());
    QVERIFY(!window->findChild<QWidget*>("UpDown2")->isEnabled());
    QCOMPARE(cells(sgrid1), (QStringList{"|样本数|发生数", "1|50|10", "2|40|14", "3|30|6"}));

    // Computing derives the third column from the other two, 50 - 10 = 40 in row 1, and adds the
    // totals. The result is a 3 × 2 table of counts with (3 - 1) * (2 - 1) = 2 degrees of freedom.
    window->action("jshcl")->trigger();
    QCOMPARE(cells(sgrid1),
             (QStringList{"|样本数|发生数|未发生数", "1|50|10|40", "2|40|14|26", "3|30|6|24", "合计|120|30|90"}));
    QVERIFY(reportText().find("自由度\t2\r\n") != std::string::npos);

    // Switching back removes the totals row but keeps the derived column, which becomes ordinary
    // data under 变量3.
    window->findChild<QRadioButton*>("hclRadioButton1")->click();
    QVERIFY(edit("hclEdit2")->isEnabled());
    QCOMPARE(cells(sgrid1), (QStringList{"|变量1|变量2|变量3", "1|50|10|40", "2|40|14|26", "3|30|6|24"}));

    // The 10 stays in its cell but now counts as a percentage: 10 % of 50 gives 5 occurrences and
    // leaves 45.
    window->findChild<QRadioButton*>("hclRadioButton3")->click();
    QCOMPARE(cells(sgrid1)[0], QString("|样本数|%"));
    window->action("jshcl")->trigger();
    QCOMPARE(cells(sgrid1)[0], QString("|样本数|%|发生数|未发生数"));
    QCOMPARE(cells(sgrid1)[1], QString("1|50|10|5|45"));
}

void ContingencyPagesTest::computingTwiceGivesTheSameGridAndReport() {
    window->findChild<tallymere::ui::UpDown*>("UpDown1")->stepDown();  // 2 rows
    fill(sgrid1, {"20 30 50", "30 20 10"}, 1);
    window->findChild<QToolButton*>("jshclbutton1")->click();
    const QStringList first = cells(sgrid1);
    const std::string report = window->reportPane()->report();
    QCOMPARE(first, (QStringList{"|变量1|变量2|变量3|合计", "1|20|30|50|100", "2|30|20|10|60", "合计|50|50|60|160"}));
    // The expected count of the first cell is 100 * 50 / 160 = 31.25, and (20 - 31.25)² / 31.25 =
    // 4.05. The six such terms add up to 22.044.
    QVERIFY(reportText().find("卡方\t22.044\r\n") != std::string::npos);
    QVERIFY(sgrid1->columnWidth(4) > 0);  // the added "合计" column is shown
    // The grid now holds a totals row and column. Were they read as data, the second run would
    // work on a 3 × 4 table and add further totals.
    window->findChild<QToolButton*>("jshclbutton1")->click();
    QCOMPARE(cells(sgrid1), first);
    QCOMPARE(window->reportPane()->report(), report);
}

void ContingencyPagesTest::openingThePageKeepsTheTotals() {
    fill(sgrid1, {"10 20 5", "30 40 5", "10 10 10"});
    window->action("jshcl")->trigger();
    const QStringList computed = cells(sgrid1);
    // Goes to another page and back. Opening the page must not set the grid up again, which would
    // drop the totals.
    window->action("sgb")->trigger();
    window->action("hcl")->trigger();
    QCOMPARE(cells(sgrid1), computed);
    QCOMPARE(sgrid1->columnWidth(0), 50);
}

void ContingencyPagesTest::pairedPageByKeyboard() {
    window->action("pdzl")->trigger();
    QCOMPARE(focusName(), QString("pdzlEdit1"));
    typeIntoFocus("", Qt::Key_Up);  // Up in a does nothing
    QCOMPARE(focusName(), QString("pdzlEdit1"));
    // The counts are a = 30, b = 13, c = 4 and d = 53, kept in edits 1, 2, 4 and 5. The other five
    // hold totals, so Enter skips edit 3 on the way from b to c.
    for (const char* value : {"30", "13", "4"}) typeIntoFocus(value, Qt::Key_Return);
    QCOMPARE(focusName(), QString("pdzlEdit5"));
    typeIntoFocus("53", Qt::Key_Return);  // Enter in d computes
    // In order: a + b, c + d, a + c, b + d and the sum of all four.
    const char* totals[5][2] = {
        {"pdzlEdit3", "43"}, {"pdzlEdit6", "57"}, {"pdzlEdit7", "34"}, {"pdzlEdit8", "66"}, {"pdzlEdit9", "100"}};
    for (const auto& t : totals) QCOMPARE(edit(t[0])->text(), QString(t[1]));
    // With the correction, (|13 - 4| - 1)² / (13 + 4) = 64 / 17 = 3.765.
    QVERIFY(reportText().rfind("自由度\t1\r\n\t卡方检验(校正)\r\n卡方\t3.765\r\n", 0) == 0);
    // The odds ratio is b / c = 3.25. Its interval is exp(ln 3.25 ± 1.96 * sqrt(1/13 + 1/4)),
    // which gives 1.06 and 9.967.
    QVERIFY(reportText().find("OR 95% CI\t1.06-9.967\r\n") != std::string::npos);
    QCOMPARE(focusName(), QString("pdzlEdit1"));

    RecordingSink messages;
    // The statistic divides by b + c, so with both at 0 it has no value and the page must refuse.
    edit("pdzlEdit2")->setText("0");
    edit("pdzlEdit4")->setText("0");
    window->action("jspdzl")->trigger();  // no discordant pairs
    QCOMPARE(messages.messages, QStringList{"b+c=0，即没有结果不一致的对子，无法进行配对卡方检验。"});
    // The report of the successful run above must be gone, so that it is not taken for the result
    // of these counts.
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(edit("pdzlEdit3")->text(), QString("30"));  // totals written before the fault

    window->findChild<QToolButton*>("qcpdzlbutton1")->click();
    for (int i = 1; i <= 9; ++i) QVERIFY(edit(("pdzlEdit" + std::to_string(i)).c_str())->text().isEmpty());
}

void ContingencyPagesTest::rxrPage() {
    window->action("rrpdzl")->trigger();
    fill(sgrid2, {"30 13", "4 53"});
    auto* spin = window->findChild<tallymere::ui::UpDown*>("rrUpDown1");
    // Sets the number the spinner counts from, so the step goes from 3 to 2. One number sets both
    // rows and columns, which keeps the table square.
    edit("rrEdit1")->setText("3");
    spin->stepDown();  // 2 categories
    QCOMPARE(cells(sgrid2), (QStringList{"|变量1|变量2", "变量1||", "变量2||"}));
    // The step above emptied the cells, so the data are entered again.
    fill(sgrid2, {"30 13", "4 53"});
    window->action("jsrrpdzl")->trigger();
    window->action("jsrrpdzl")->trigger();  // the second run adds no second "合计"
    QCOMPARE(cells(sgrid2), (QStringList{"|变量1|变量2|合计", "变量1|30|13|43", "变量2|4|53|57", "合计|34|66|100"}));
    // The same counts as on the paired page, but here without the correction: (13 - 4)² / 17 = 81
    // / 17 = 4.765.
    QVERIFY(reportText().find("卡方\t4.765\r\n") != std::string::npos);

    // The new size must come from the 2 categories, not from the 3 rows the grid shows with its
    // totals, or 变量4 would appear.
    spin->stepUp();  // changing the count removes the totals with the data
    QCOMPARE(cells(sgrid2), (QStringList{"|变量1|变量2|变量3", "变量1|||", "变量2|||", "变量3|||"}));

    // As on the other page, the clear button takes the size from the edit: 4 categories and the
    // header make 5 rows. It ends on the first cell.
    edit("rrEdit1")->setText("4");
    window->findChild<QToolButton*>("qcrrButton1")->click();
    QCOMPARE(sgrid2->model()->rowCount(), 5);
    QCOMPARE(cells(sgrid2)[4], QString("变量4||||"));
    QCOMPARE(sgrid2->currentIndex(), sgrid2->model()->index(1, 1));
}

// Supplies main with the QApplication that the widgets and the clipboard need. The .moc include
// has to follow the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(ContingencyPagesTest)
#include "contingency_pages_test.moc"
