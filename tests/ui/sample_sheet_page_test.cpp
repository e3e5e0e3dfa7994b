// The sample data sheet page of the t and F tests, driven through the main
// window's actions, the page's objectNames, the sheet's keys and the clipboard.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"
#include "ui_test_support.hpp"

using tallymere::TextGrid;
using tallymere::ui::SampleSheetGrid;
using tallymere::ui::SampleSheetPage;

namespace {

// Drives one main window per test through the same entry points a user has, then reads the results
// back from the sheet, the report HTML and the recorded messages. A typical test fills or pastes
// columns, triggers a mode action and a compute action, and compares what the report shows. The
// sheet is addressed as (column, row) with row 0 and column 0 taken by the headers, row 1 by the
// variable names, and the data from row 2. The window, page, sheet and message sink are shared
// members that init sets up and cleanup takes down around each test.
QString joined(const QStringList& values) { return values.join('\n') + '\n'; }

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// slot runs once per row of its table. Helpers therefore stay under plain private, where they are
// not taken for tests.
class SampleSheetPageTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row, so no cell, mode or report
    // carries over from one row to the next. The sink is made before the window and outlives it,
    // so that messages raised while the window opens or closes are still recorded.
    void init() {
        messages = std::make_unique<RecordingSink>();
        SheetWindow opened = openSheetWindow(folder);
        window = std::move(opened.window);
        page = opened.page;
        sheet = opened.sheet;
        // A failure here makes Qt Test skip the test function itself, so the tests can use page
        // and sheet without checking them.
        QVERIFY(page && sheet);
    }
    void cleanup() {
        // The window goes before the sink, the reverse of init.
        window.reset();
        messages.reset();
    }

    void enteringTheTTestPage();
    void controlsPerMode_data();
    void controlsPerMode();
    void modesAndTheReportPane();
    void modesStayInSightAndShowTheChosenOne();
    void pickersShowTheVariableNames();
    void aDroppedFileThatCannotBeOpenedSaysWhy();
    void exactResultsFollowTheSwitch();
    void enteringTheFTestPageKeepsModeAndData();
    void contextMenuAndCaptions();
    void pasteGrowsRowsForTheClipboard();
    void oversizePastesAreRefusedWhole_data();
    void oversizePastesAreRefusedWhole();
    void pasteOfMoreThan64MegabytesIsRefusedAtOnce();
    void keys_data();
    void keys();
    void rightInTheLastColumnAddsAColumnThatPickersListAfterReentering();
    void emptySheetVersusClearData();
    void editingCommandsActOnTheCurrentRange();
    void aCellStillBeingTypedCountsAndEnterMovesDown();
    void computationInEveryMode_data();
    void computationInEveryMode();
    void fTestFromPastedColumns();
    void badInput_data();
    void badInput();
    void looksAndCrossHair();
    void draggedColumnTakesItsCells();

private:
    // Column first, then row, the opposite of the model's index(row, column): cell(1, 2) is the
    // first value of C1, while index(1, 2) is the name of C2.
    QString cell(int col, int row) const { return QString::fromStdString(sheet->cells().cell(col, row)); }
    // Writes a column: its variable name (row 1), then values from row 2.
    void fillColumn(int col, const QString& name, const QStringList& values) {
        // Writes straight into the grid behind the model's back, which makes no signal;
        // allCellsChanged at the end is what lets the view and the pickers catch up. Cells below
        // the last value keep what they had, so a shorter list does not clear a longer one.
        TextGrid& g = sheet->sheetModel()->grid();
        g.setCell(col, 1, name.toStdString());
        for (int i = 0; i < values.size(); ++i) g.setCell(col, 2 + i, values[i].toStdString());
        sheet->sheetModel()->allCellsChanged();
    }
    // Goes by the real Ctrl+V path: the text is put on the clipboard and the key is sent to the
    // sheet, with the paste starting at the given cell. It replaces whatever the clipboard held
    // before.
    void pasteAt(int col, int row, const QString& text) {
        QApplication::clipboard()->setText(text);
        sheet->setFocus();
        sheet->setCurrentCell(col, row);
        QTest::keyClick(sheet, Qt::Key_V, Qt::ControlModifier);
    }
    // Types key by key into whatever has the focus: the first key opens the
    // cell's editor, the rest go to the editor.
    static void typeInto(const QString& text, int key = 0) {
        // The focus widget is asked for again at each key, because the first key moves the focus
        // from the sheet to the editor it opens. Characters pass through toLatin1, so the text has
        // to be plain digits or Latin letters.
        for (const QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        // With key left at 0 nothing closes the editor, and the typed text stays uncommitted; the
        // test of a cell still being typed depends on this.
        if (key) QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    }
    QString report() const { return QString::fromStdString(window->reportPane()->report()); }
    template <class W>
    W* child(const char* name) const {
        // A missing widget is named in the log and null is returned. Callers use the pointer
        // straight away, so after an objectName changes, that log line tells which one was not
        // found.
        W* w = window->findChild<W*>(name);
        if (!w) qWarning("no %s", name);
        return w;
    }

    // One folder serves all the tests of a run, since init does not renew it. Declared first, it
    // is destroyed after the window that was opened with it.
    SettingsFolder folder;
    std::unique_ptr<RecordingSink> messages;
    std::unique_ptr<tallymere::MainWindow> window;
    // Not owned here: page and sheet come with the window from openSheetWindow and are fetched
    // anew by init, so neither may be kept across tests.
    SampleSheetPage* page = nullptr;
    SampleSheetGrid* sheet = nullptr;
};

// Leaves the t test page and enters it again, then checks the whole starting state: one-sample
// mode, an emptied report, filled pickers, the size of the sheet and the focus.
void SampleSheetPageTest::enteringTheTTestPage() {
    window->reportPane()->setjg("<html><body>old</body></html>");
    window->action("qqgl")->trigger();
    // The old report is set a second time after qqgl, so that the empty report checked below can
    // come from tjy alone.
    window->reportPane()->setjg("<html><body>old</body></html>");
    window->action("tjy")->trigger();

    QVERIFY(page->isVisible());
    QCOMPARE(page->tjyMode(), 1);
    QCOMPARE(window->funNum(), std::string("7"));
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(child<QStackedWidget>("gridtoolbarNotebook1")->currentWidget()->objectName(), QString("tjytoobarPage0"));
    QCOMPARE(child<QStackedWidget>("gridtitleNotebook1")->currentWidget()->objectName(), QString("tjytitlePage0"));
    QCOMPARE(child<QLabel>("tjyLabel1")->text(), QString("检验值"));
    QVERIFY(child<QLineEdit>("tjyEdit1")->isVisible());
    QVERIFY(child<QComboBox>("tjyComboBox1")->isVisible());
    // In one-sample mode the second picker and its label are hidden, yet the picker is already
    // filled and set to C2, as the loop and the index check below show. A change to a two-column
    // mode then finds it ready.
    QVERIFY(!child<QComboBox>("tjyComboBox2")->isVisible());
    QVERIFY(!child<QLabel>("tjyLabel3")->isVisible());

    // The pickers list C1…C100, twelve at a time, C1 and C2 chosen.
    for (const char* name : {"tjyComboBox1", "tjyComboBox2"}) {
        auto* picker = child<QComboBox>(name);
        QCOMPARE(picker->count(), 100);
        QCOMPARE(picker->itemText(0), QString("C1"));
        QCOMPARE(picker->itemText(99), QString("C100"));
        QCOMPARE(picker->maxVisibleItems(), 12);
        QVERIFY(!picker->isEditable());
    }
    QCOMPARE(child<QComboBox>("tjyComboBox1")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>("tjyComboBox2")->currentIndex(), 1);

    // The sheet: 101 × 102, focused on C1, data row 1.
    QCOMPARE(sheet->cells().ColCount(), 101);
    // One header row, one name row and 100 data rows, so data row n is sheet row n + 1; columns
    // are the row header plus C1 to C100. Many numbers in the tests below follow from this 101 ×
    // 102 start.
    QCOMPARE(sheet->cells().RowCount(), 102);
    QCOMPARE(focusName(), QString("SGrid3"));
    QCOMPARE(sheet->currentCol(), 1);
    QCOMPARE(sheet->currentRow(), 2);
    QCOMPARE(sheet->rowViewportPosition(1), 0);  // the name row in sight above it

    // The chosen mode's button carries the marker image.
    QVERIFY(!window->action("dybtjy")->icon().isNull());
    QVERIFY(window->action("dlybtjy")->icon().isNull());
    QVERIFY(window->action("pdybtjy")->icon().isNull());
}

// Each row holds the expected left edge of the eight controls in the order given below; the order
// must match the names array in controlsPerMode, because the two are paired by position.
void SampleSheetPageTest::controlsPerMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("caption");
    // left of each control, -1 when hidden: tjyLabel1, tjyEdit1, tjyLabel2,
    // tjyComboBox1, tjyLabel3, tjyComboBox2, jstjyButton1, qctjyButton1
    QTest::addColumn<QList<int>>("lefts");
    QTest::newRow("one-sample") << "dybtjy"
                                << "检验值" << QList<int>{2, 56, 150, 200, -1, -1, 300, 400};
    QTest::newRow("independent") << "dlybtjy"
                                 << "独立样本" << QList<int>{2, -1, 75, 125, 205, 255, 330, 425};
    // Paired mode has the layout of independent mode except for the compute button, which starts
    // at 325 instead of 330.
    QTest::newRow("paired") << "pdybtjy"
                            << "配对样本" << QList<int>{2, -1, 75, 125, 205, 255, 325, 425};
}

// Switches to the mode from a different one and checks the caption, then the visibility and
// position of each control, the marker icon, and that the focus is back on C1, data row 1.
void SampleSheetPageTest::controlsPerMode() {
    QFETCH(QString, mode);
    QFETCH(QString, caption);
    QFETCH(QList<int>, lefts);
    // From another mode, so every control has to move.
    window->action(mode == "dybtjy" ? "pdybtjy" : "dybtjy")->trigger();
    window->action(mode.toUtf8().constData())->trigger();

    QCOMPARE(child<QLabel>("tjyLabel1")->text(), caption);
    const char* names[] = {"tjyLabel1", "tjyEdit1",     "tjyLabel2",    "tjyComboBox1",
                           "tjyLabel3", "tjyComboBox2", "jstjyButton1", "qctjyButton1"};
    for (int i = 0; i < 8; ++i) {
        auto* control = child<QWidget>(names[i]);
        // A left edge of -1 stands for hidden, and then the position is not compared: in
        // one-sample mode tjyComboBox2 may lie anywhere as long as it is not shown.
        QCOMPARE(control->isVisible(), lefts[i] >= 0);
        if (lefts[i] >= 0) QCOMPARE(control->x(), lefts[i]);
    }
    // Exactly one of the three actions may carry the marker icon: for the chosen mode isNull()
    // must be false, for the other two true.
    for (const char* m : {"dybtjy", "dlybtjy", "pdybtjy"}) QCOMPARE(window->action(m)->icon().isNull(), mode != m);
    QCOMPARE(sheet->currentCol(), 1);
    QCOMPARE(sheet->currentRow(), 2);
    QCOMPARE(focusName(), QString("SGrid3"));
}

// At the window's smallest size the three modes are all in sight, none
// folded away, and the chosen one is shown pressed however it was chosen.
void SampleSheetPageTest::modesStayInSightAndShowTheChosenOne() {
    // Qt bounds the requested 1 × 1 by the window's minimum size. The window system may apply a
    // resize later, which is why the next line waits for the size instead of comparing it once.
    window->resize(1, 1);
    QTRY_COMPARE(window->size(), window->minimumSize());
    const char* const buttons[] = {"dybtjyButton", "dlybtjyButton", "pdybtjyButton"};
    // The ways run in this order in one window, each starting from the mode the last one left. The
    // third clicks the button that is already pressed: it has to stay pressed, where a plain
    // checkable button would pop out and leave no mode shown.
    const struct {
        const char* how;
        std::function<void()> choose;
        int mode;
    } ways[] = {
        {"the 检验 menu", [&] { window->action("pdybtjyMenu")->trigger(); }, 3},
        {"a click", [&] { QTest::mouseClick(child<QToolButton>("dlybtjyButton"), Qt::LeftButton); }, 2},
        {"a click on the chosen one", [&] { QTest::mouseClick(child<QToolButton>("dlybtjyButton"), Qt::LeftButton); },
         2},
        {"Space on the focused button",
         [&] {
             auto* b = child<QToolButton>("dybtjyButton");
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Space);
         },
         1},
    };
    for (const auto& way : ways) {
        way.choose();
        QCOMPARE(page->tjyMode(), way.mode);
        for (int m = 1; m <= 3; ++m) {
            auto* b = child<QToolButton>(buttons[m - 1]);
            // The button's rectangle is carried into window coordinates, since its own position is
            // relative to its parent. Lying inside the window is not enough, as a parent could
            // still clip it, so the visible region is compared as well.
            const QRect inWindow(b->mapTo(window.get(), QPoint(0, 0)), b->size());
            QVERIFY2(b->isVisible() && window->rect().contains(inWindow), buttons[m - 1]);
            QCOMPARE(b->visibleRegion().boundingRect(), b->rect());  // not cut by the page's edge
            // Run over all three buttons, this demands that the chosen one is pressed and that the
            // other two are not.
            QVERIFY2(b->isChecked() == (m == way.mode), way.how);
        }
    }
}

// The pickers list "C1 身高" once a column has a name, as the names change;
// the reports and messages still name a column by its name or "C1".
void SampleSheetPageTest::pickersShowTheVariableNames() {
    fillColumn(1, "身高", {"1", "2", "3"});
    fillColumn(2, "体重", {"4", "6", "9"});
    // Compares just the first items.size() entries of each picker. A QCOMPARE that fails in here
    // returns from the lambda and not from the test, which is still marked as failed but goes on
    // to the later checks.
    const auto expectItems = [&](const char* const(&names)[2], const QStringList& items) {
        for (const char* name : names) {
            auto* picker = child<QComboBox>(name);
            for (int i = 0; i < items.size(); ++i) QCOMPARE(picker->itemText(i), items[i]);
        }
    };
    const char* const tPickers[2] = {"tjyComboBox1", "tjyComboBox2"};
    const char* const fPickers[2] = {"fjyComboBox1", "fjyComboBox2"};
    expectItems(tPickers, {"C1 身高", "C2 体重", "C3"});
    // A name typed into the name row follows at once; an emptied one goes.
    sheet->sheetModel()->setData(sheet->sheetModel()->index(1, 3), "年龄", Qt::EditRole);
    // Model indexes take the row first, so index(1, 2) is the name row of C2 and this empties
    // \"体重\"; its entry must fall back to plain \"C2\" without a trailing blank.
    sheet->sheetModel()->setData(sheet->sheetModel()->index(1, 2), "", Qt::EditRole);
    expectItems(tPickers, {"C1 身高", "C2", "C3 年龄"});
    window->action("fjy")->trigger();  // the F test's pickers are filled on entering
    expectItems(fPickers, {"C1 身高", "C2", "C3 年龄"});

    // Reports still name a column by its name alone.
    window->action("tjy")->trigger();
    // One-sample mode refuses to compute without a test value, so one is needed to get a report at
    // all.
    child<QLineEdit>("tjyEdit1")->setText("0");
    window->action("jstjy")->trigger();
    QVERIFY2(report().contains("身高") && !report().contains("C1 身高"), qPrintable(report()));
}

// Sends the drag and the drop as events to the viewport, where a scroll area receives them. The
// drag has to be accepted even for a file type the sheet cannot open, since Qt delivers no drop
// after a refused drag and the user would get no message.
void SampleSheetPageTest::aDroppedFileThatCannotBeOpenedSaysWhy() {
    QTemporaryDir dir;
    const QString file = dir.filePath("表.ods");
    // Creates an empty file; the temporary QFile closes it at the end of the statement. The file
    // exists, so the refusal comes from its extension and not from a missing path.
    QFile(file).open(QIODevice::WriteOnly);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sheet->viewport(), &enter);
    QVERIFY(enter.isAccepted());  // taken, so that the drop can say why it fails
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sheet->viewport(), &drop);
    // Comparing the whole list also proves that one message is shown and not two, with the path in
    // the platform's own separators.
    QCOMPARE(messages->messages, QStringList{"无法打开数据文件：" + QDir::toNativeSeparators(file) +
                                             "\n只能打开.csv、.tsv、.txt和.xlsx文件。"});
    QCOMPARE(cell(1, 2), QString());  // the sheet as it was
}

// Going to the independent or the paired mode keeps the report in the pane, while choosing the
// one-sample mode empties it. The same text is carried through the first two switches, so any
// rewrite of it would show.
void SampleSheetPageTest::modesAndTheReportPane() {
    const std::string shown = "<html><body>kept</body></html>";
    window->reportPane()->setjg(shown);
    window->action("dlybtjy")->trigger();
    QCOMPARE(window->reportPane()->report(), shown);
    window->action("pdybtjy")->trigger();
    QCOMPARE(window->reportPane()->report(), shown);
    QCOMPARE(page->tjyMode(), 3);
    window->action("dybtjy")->trigger();
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(page->tjyMode(), 1);
}

// The settings switch reaches the next computation of both tests.
void SampleSheetPageTest::exactResultsFollowTheSwitch() {
    // The two columns have means 0.75 and 2.33, a difference of -1.58, which is the middle of the
    // confidence interval expected below.
    fillColumn(1, "x", {"0.7", "-1.6", "-0.2", "-1.2", "-0.1", "3.4", "3.7", "0.8", "0.0", "2.0"});
    fillColumn(2, "y", {"1.9", "0.8", "1.1", "0.1", "-0.1", "4.4", "5.5", "1.6", "4.6", "3.4"});
    window->action("dlybtjy")->trigger();
    window->action("jstjy")->trigger();
    QVERIFY(!report().contains("p值(双侧)"));
    // Flipping the switch does not have to redo the report on show; each check that follows
    // computes again first.
    window->setExactP(true);
    window->action("jstjy")->trigger();
    // 0.0794 belongs to the t' test, which does not pool the variances and has about 17.78 degrees
    // of freedom; the pooled test with 18 would give 0.0792. Four decimals are needed to tell the
    // two apart.
    QVERIFY2(report().contains("p值(双侧)</td><td colspan=\"2\">0.0794</td>"), qPrintable(report()));
    // Here too the rounding tells the methods apart: unpooled the limits are -3.365 and 0.205,
    // pooled they are -3.364 and 0.204, which would print as -3.36 and 0.20.
    QVERIFY(report().contains("差值的<br>95%置信区间</td><td colspan=\"2\">-3.37～0.21</td>"));
    window->action("fjy")->trigger();
    window->action("jsfjy")->trigger();
    QVERIFY2(report().contains("p值(双侧)</td><td colspan=\"2\">0.7427</td>"), qPrintable(report()));
    window->setExactP(false);
    window->action("jsfjy")->trigger();
    QVERIFY(!report().contains("p值(双侧)"));
}

// Both tests work on one sheet. Going to the F test page empties the report and moves the cursor
// to the first data row, but keeps the cells and the t test's mode, here 2, for the way back.
void SampleSheetPageTest::enteringTheFTestPageKeepsModeAndData() {
    fillColumn(1, "体重", {"1", "2"});
    window->action("dlybtjy")->trigger();
    window->reportPane()->setjg("<html><body>old</body></html>");
    window->action("fjy")->trigger();

    QCOMPARE(window->funNum(), std::string("8"));
    QVERIFY(window->reportPane()->report().empty());
    QCOMPARE(page->tjyMode(), 2);
    QCOMPARE(child<QStackedWidget>("gridtoolbarNotebook1")->currentWidget()->objectName(), QString("fjytoolbarPage1"));
    QCOMPARE(child<QLabel>("fjytoolbarLabel1")->text(), QString("F检验(方差比检验)"));
    QCOMPARE(child<QStackedWidget>("gridtitleNotebook1")->currentWidget()->objectName(), QString("fjytitlePage1"));
    QCOMPARE(child<QComboBox>("fjyComboBox1")->count(), 100);
    QCOMPARE(child<QComboBox>("fjyComboBox1")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>("fjyComboBox2")->currentIndex(), 1);
    // The buttons share their QAction with the menus, so text and enabled state need no separate
    // upkeep, and triggering the action in a test equals pressing the button.
    QCOMPARE(child<QToolButton>("jsfjySpeedButton1")->defaultAction(), window->action("jsfjy"));
    QCOMPARE(child<QToolButton>("SpeedButton1")->defaultAction(), window->action("qcgrid3"));
    QCOMPARE(sheet->currentRow(), 2);
    QCOMPARE(focusName(), QString("SGrid3"));

    // Back to the t test: the data are still there.
    window->action("tjy")->trigger();
    QCOMPARE(cell(1, 1), QString("体重"));
    QCOMPARE(cell(1, 3), QString("2"));
}

void SampleSheetPageTest::contextMenuAndCaptions() {
    QStringList items;
    // Flattens the menu to one string per entry, with \"-\" for a separator, so that a single
    // comparison covers names, captions, order and grouping.
    for (QAction* a : sheet->popupMenu()->actions())
        items << (a->isSeparator() ? QString("-") : a->objectName() + " " + a->text());
    QCOMPARE(sheet->popupMenu()->objectName(), QString("grid3Pop1"));
    QCOMPARE(items,
             QStringList({"aselall_grid3 全选", "-", "acut_grid3 剪切", "acopy_grid3 复制", "apaste_grid3 粘贴", "-",
                          "aclean_grid3 清除", "aclear_grid3 清空", "-", "SGrid3Undo 撤销", "SGrid3Redo 重做"}));
    const std::pair<const char*, const char*> captions[] = {{"dybtjy", "单样本t检验"},    {"dlybtjy", "独立样本t检验"},
                                                            {"pdybtjy", "配对样本t检验"}, {"jstjy", "计算t检验"},
                                                            {"jsfjy", "计算F检验"},       {"qcgrid3", "清除"}};
    for (const auto& [name, caption] : captions) QCOMPARE(window->action(name)->text(), QString(caption));
    QCOMPARE(child<QToolButton>("jstjyButton1")->defaultAction(), window->action("jstjy"));
    QCOMPARE(child<QToolButton>("qctjyButton1")->defaultAction(), window->action("qcgrid3"));
}

void SampleSheetPageTest::pasteGrowsRowsForTheClipboard() {
    QStringList lines;
    for (int i = 1; i <= 150; ++i) lines << QString::number(i);
    pasteAt(1, 2, joined(lines));  // from data row 1
    // 150 values from row 2 end in row 151, and with row 0 counted that makes 152 rows: the sheet
    // grows by just the 50 it lacks.
    QCOMPARE(sheet->cells().RowCount(), 152);
    QCOMPARE(cell(1, 2), QString("1"));
    QCOMPARE(cell(1, 151), QString("150"));

    // Room enough: no growth. Fields beyond the last column are dropped and
    // the columns do not grow; an empty TAB field empties its cell.
    pasteAt(99, 150, "a\tb\tc\n\tz\n");
    // The paste fills rows 150 and 151, the last two there are. Its third field \"c\" would need
    // column 101, one past C100, and is dropped.
    QCOMPARE(sheet->cells().RowCount(), 152);
    QCOMPARE(sheet->cells().ColCount(), 101);
    QCOMPARE(cell(99, 150), QString("a"));
    QCOMPARE(cell(100, 150), QString("b"));
    QCOMPARE(cell(99, 151), QString(""));
    QCOMPARE(cell(100, 151), QString("z"));
    QCOMPARE(cell(1, 150), QString("149"));  // left of the paste, untouched

    // Lines without a TAB split at runs of blanks.
    pasteAt(3, 2, "7  8\r\n9 10\r\n");
    // The four cells are joined as 7, 8, 9 and 10, read row by row; with the blanks taken as part
    // of a value, \"7  8\" would sit in C3 alone.
    QCOMPARE(cell(3, 2) + cell(4, 2) + cell(3, 3) + cell(4, 3), QString("78910"));

    // A long clipboard is written in blocks of lines: no line lost, split or
    // doubled where two blocks meet, a CR LF pair included.
    QString many;
    // Every seventh line is longer and has two fields, so block boundaries fall at changing places
    // within a line, and a lost or shifted line shows up as a wrong pair count.
    for (int i = 0; i < 20000; ++i) many += i % 7 ? "7\r\n" : "-1\t2\r\n";
    pasteAt(5, 2, many);
    QCOMPARE(sheet->cells().RowCount(), 20002);
    int sevens = 0, pairs = 0;
    for (int r = 2; r < 20002; ++r) {
        // A line of one field must leave the next column empty; a \"2\" that slipped into a
        // neighbouring row would lower this count.
        sevens += cell(5, r) == "7" && cell(6, r).isEmpty();
        pairs += cell(5, r) == "-1" && cell(6, r) == "2";
    }
    QCOMPARE(sevens + pairs, 20000);
    // The lines with i = 0, 7, 14 up to 19999 carry a pair: 19999 / 7 = 2857, plus the one at 0.
    QCOMPARE(pairs, 2858);
}

// Pastes beyond the sheet's limits (a 30 MB cell froze the first paint for
// 26 s at 2.2 GB; 20 million cells took a GB without a word) are refused
// with a message naming the limit, and the sheet is left as it was: nothing
// half pasted, no rows added.
void SampleSheetPageTest::oversizePastesAreRefusedWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: pasted

    // The product counts, not the cells that hold text: lines times the fields of the longest
    // line, with 1,000,000 as the most that is taken.
    const QString tooMany = "粘贴的内容超过1000000个单元格（行数×最长一行的格数），未粘贴。请分几次粘贴较少的数据。";
    const auto tooLong = [](int line) {
        return QString("粘贴的第%1行有超过1000个字符的单元格，未粘贴。一个数值用不了这么多字符，请检查复制的内容。")
            .arg(line);
    };
    QTest::newRow("cell of 1001 digits") << "1\t2\n3\t" + QString(1001, '4') + "\n" << tooLong(2);
    QTest::newRow("cell of 1000 digits: pasted") << "1\t2\n3\t" + QString(1000, '4') + "\n" << QString();
    QTest::newRow("1001 Chinese characters in a name") << QString(1001, QChar(0x4f53)) + "\n1\n" << tooLong(1);
    // The limit counts characters and not bytes: 400 of them pass although they take 1200 bytes in
    // UTF-8, more than 1000.
    QTest::newRow("400 Chinese characters (1200 bytes): pasted") << QString(400, QChar(0x4f53)) + "\n1\n" << QString();
    QTest::newRow("1,000,001 lines of one cell") << QString("1\n").repeated(1'000'001) << tooMany;
    QString wide = QString("1\t").repeated(2000) + "\n";
    // 501 lines times 2000 cells is 1,002,000, over the limit, though a mere 2500 cells hold a
    // value. The last line is the wide one, so the width has to be known for the whole text before
    // anything is written.
    QTest::newRow("501 lines, one of 2000 cells") << QString("1\n").repeated(500) + wide << tooMany;
}

void SampleSheetPageTest::oversizePastesAreRefusedWhole() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    fillColumn(1, "x", {"5", "6"});
    // Takes the text of every cell, headers' row and column included, each followed by a TAB. A
    // value that moved to another cell therefore changes the snapshot, as does an added row.
    const auto snapshot = [&] {
        QString all;
        const TextGrid& g = sheet->cells();
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < g.ColCount(); ++c) all += QString::fromStdString(g.cell(c, r)) + '\t';
        return all;
    };
    const QString before = snapshot();
    pasteAt(1, 2, text);
    // An empty message marks the rows that stay within the limits: they must paste without a word
    // and change the sheet.
    if (message.isEmpty()) {
        QVERIFY2(messages->messages.isEmpty(), qPrintable(messages->messages.join("; ")));
        QVERIFY(snapshot() != before);
        return;
    }
    QCOMPARE(messages->messages, QStringList{message});
    QCOMPARE(sheet->cells().RowCount(), 102);
    QVERIFY(snapshot() == before);
}

// More than 64 MB of text is refused at once, before it is converted or cut
// into cells (straight to the paste, sparing the clipboard a copy).
void SampleSheetPageTest::pasteOfMoreThan64MegabytesIsRefusedAtOnce() {
    // 64 × 1,048,576 + 1 = 67,108,865 line feeds, one more than allowed. Each is a single byte in
    // UTF-8, so the size is the same counted in characters or in bytes.
    const QString huge((64 << 20) + 1, '\n');
    QElapsedTimer t;
    t.start();
    sheet->pasteText(huge, true);
    QCOMPARE(messages->messages, QStringList{"粘贴的内容超过64 MB，未粘贴。请分几次粘贴较少的数据。"});
    QCOMPARE(sheet->cells().RowCount(), 102);
    // The time is logged and not checked, as a limit in milliseconds would depend on the machine.
    qInfo("refused after %lld ms", t.elapsed());
}

void SampleSheetPageTest::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("from");  // (column, row)
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QSize>("size");  // (columns, rows) afterwards
    const int ctrl = Qt::ControlModifier, none = Qt::NoModifier;
    // The size of a fresh sheet; the last cell is one less in each direction, column 100 and row
    // 101. Rows of the table that expect start also prove that the key did not grow the sheet.
    const QSize start(101, 102);
    QTest::newRow("Ctrl+Home: first data cell") << int(Qt::Key_Home) << ctrl << QPoint(5, 50) << QPoint(1, 2) << start;
    QTest::newRow("Ctrl+End: last cell") << int(Qt::Key_End) << ctrl << QPoint(5, 50) << QPoint(100, 101) << start;
    QTest::newRow("Ctrl+Up: first data row") << int(Qt::Key_Up) << ctrl << QPoint(5, 50) << QPoint(5, 2) << start;
    QTest::newRow("Ctrl+Down: last row") << int(Qt::Key_Down) << ctrl << QPoint(5, 50) << QPoint(5, 101) << start;
    QTest::newRow("Ctrl+Left: column 1") << int(Qt::Key_Left) << ctrl << QPoint(5, 50) << QPoint(1, 50) << start;
    QTest::newRow("Ctrl+Right: last column") << int(Qt::Key_Right) << ctrl << QPoint(5, 50) << QPoint(100, 50) << start;
    QTest::newRow("Ctrl+Down on the last row does not grow")
        << int(Qt::Key_Down) << ctrl << QPoint(5, 101) << QPoint(5, 101) << start;
    // A step past the end adds a single row and moves into it: from row 101 to row 102, with 103
    // rows afterwards. A jump with Ctrl stops at the end instead, as the row above this one
    // demands.
    QTest::newRow("Down on the last row grows")
        << int(Qt::Key_Down) << none << QPoint(5, 101) << QPoint(5, 102) << QSize(101, 103);
    QTest::newRow("Shift+Down on the last row grows")
        << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QPoint(5, 101) << QPoint(5, 102) << QSize(101, 103);
    QTest::newRow("Down inside") << int(Qt::Key_Down) << none << QPoint(5, 50) << QPoint(5, 51) << start;
    QTest::newRow("Enter moves down") << int(Qt::Key_Return) << none << QPoint(5, 50) << QPoint(5, 51) << start;
    QTest::newRow("Enter on the last row grows")
        << int(Qt::Key_Return) << none << QPoint(5, 101) << QPoint(5, 102) << QSize(101, 103);
    QTest::newRow("Up reaches the name row") << int(Qt::Key_Up) << none << QPoint(5, 2) << QPoint(5, 1) << start;
    QTest::newRow("Up stays out of the header") << int(Qt::Key_Up) << none << QPoint(5, 1) << QPoint(5, 1) << start;
    QTest::newRow("Left stays out of the header") << int(Qt::Key_Left) << none << QPoint(1, 9) << QPoint(1, 9) << start;
}

// Plays one key from a given cell and compares the new current cell and the size of the sheet,
// both as (column, row) pairs.
void SampleSheetPageTest::keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QSize, size);
    sheet->setFocus();
    sheet->setCurrentCell(from.x(), from.y());
    QTest::keyClick(sheet, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QPoint(sheet->currentCol(), sheet->currentRow()), to);
    QCOMPARE(QSize(sheet->cells().ColCount(), sheet->cells().RowCount()), size);
}

void SampleSheetPageTest::rightInTheLastColumnAddsAColumnThatPickersListAfterReentering() {
    sheet->setFocus();
    sheet->setCurrentCell(100, 2);
    QTest::keyClick(sheet, Qt::Key_Right);
    QCOMPARE(sheet->cells().ColCount(), 102);
    // The cursor moves into the new column 101, which takes the sheet from 101 to 102 columns.
    QCOMPARE(sheet->currentCol(), 101);
    QCOMPARE(sheet->model()->headerData(101, Qt::Horizontal).toString(), QString("C101"));
    QCOMPARE(child<QComboBox>("tjyComboBox1")->count(), 100);
    window->action("dlybtjy")->trigger();  // a mode change does not refill
    QCOMPARE(child<QComboBox>("tjyComboBox2")->count(), 100);
    window->action("fjy")->trigger();
    // Picker entries start at 0 and columns at 1, so entry 100 is C101. Entering a page refills
    // its pickers from the sheet's present width.
    QCOMPARE(child<QComboBox>("fjyComboBox2")->itemText(100), QString("C101"));
    window->action("tjy")->trigger();
    QCOMPARE(child<QComboBox>("tjyComboBox1")->itemText(100), QString("C101"));
    QCOMPARE(sheet->cells().ColCount(), 102);  // a grown sheet stays grown
}

// Runs the two ways of emptying the sheet on the same data: aclear_grid3 leaves the report alone,
// qcgrid3 empties it too. Both clear names and values over the whole grown sheet and keep its
// size.
void SampleSheetPageTest::emptySheetVersusClearData() {
    const std::string shown = "<html><body>kept</body></html>";
    sheet->setCurrentCell(1, 101);
    QTest::keyClick(sheet, Qt::Key_Down);  // grown to 103 rows
    for (const char* action : {"aclear_grid3", "qcgrid3"}) {
        fillColumn(1, "体重", {"60", "-2"});
        fillColumn(100, "身高", {"170"});
        // Row 102 was added by the Down key above, so a clear that still went by the starting 102
        // rows would miss this cell.
        sheet->sheetModel()->grid().setCell(1, 102, "last");
        window->reportPane()->setjg(shown);
        window->action(action)->trigger();
        for (const auto& [col, row] :
             std::initializer_list<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {100, 1}, {100, 2}, {1, 102}})
            QVERIFY2(cell(col, row).isEmpty(), action);
        // Both sides are booleans: the report has to be empty for qcgrid3 and must still be there
        // for aclear_grid3.
        QCOMPARE(window->reportPane()->report().empty(), std::string_view(action) == "qcgrid3");
        QCOMPARE(sheet->cells().RowCount(), 103);
    }
    // The header texts are drawn, not stored.
    QCOMPARE(sheet->model()->headerData(1, Qt::Horizontal).toString(), QString("C1"));
    QCOMPARE(sheet->model()->headerData(100, Qt::Horizontal).toString(), QString("C100"));
    QCOMPARE(sheet->model()->headerData(1, Qt::Vertical).toString(), QString("变量名"));
    // Numbers start below the name row, so sheet row 2 is labelled 1 and row 102 is labelled 101.
    QCOMPARE(sheet->model()->headerData(2, Qt::Vertical).toString(), QString("1"));
    QCOMPARE(sheet->model()->headerData(102, Qt::Vertical).toString(), QString("101"));
}

void SampleSheetPageTest::editingCommandsActOnTheCurrentRange() {
    fillColumn(1, "a", {"1", "2", "3"});
    fillColumn(2, "b", {"4", "5", "6"});
    fillColumn(4, "c", {"7", "8", "9"});
    QAbstractItemModel* m = sheet->model();
    // Two ranges: C1–C2 rows 2–3, then C4 rows 3–4 with the current cell in it.
    sheet->setCurrentCell(1, 2);
    sheet->selectionModel()->select(QItemSelection(m->index(2, 1), m->index(3, 2)), QItemSelectionModel::Select);
    sheet->selectionModel()->select(QItemSelection(m->index(3, 4), m->index(4, 4)), QItemSelectionModel::Select);
    // NoUpdate moves the current cell without touching the selection; the default would drop the
    // first range, and the test would no longer have two to tell apart.
    sheet->selectionModel()->setCurrentIndex(m->index(3, 4), QItemSelectionModel::NoUpdate);
    sheet->setFocus();

    QTest::keyClick(sheet, Qt::Key_C, Qt::ControlModifier);
    // C4 rows 3 and 4 hold 8 and 9. Nothing of the first range is copied, and each line ends in CR
    // LF.
    QCOMPARE(QApplication::clipboard()->text(), QString("8\r\n9\r\n"));
    QTest::keyClick(sheet, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("8\r\n9\r\n"));
    QCOMPARE(cell(4, 3) + cell(4, 4), QString());
    // C1 and C2 keep 1, 4, 2, 5 and C4 keeps the 7 above the range, so the cut went no further
    // than the copy.
    QCOMPARE(cell(1, 2) + cell(2, 2) + cell(1, 3) + cell(2, 3) + cell(4, 2), QString("14257"));

    // Paste starts at the current cell, whatever else is selected.
    QTest::keyClick(sheet, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cell(4, 3) + cell(4, 4), QString("89"));

    // Delete empties the current range only.
    sheet->setCurrentCell(2, 3);
    sheet->selectionModel()->select(QItemSelection(m->index(2, 1), m->index(3, 2)), QItemSelectionModel::Select);
    sheet->selectionModel()->select(QItemSelection(m->index(2, 4), m->index(4, 4)), QItemSelectionModel::Select);
    sheet->selectionModel()->setCurrentIndex(m->index(3, 2), QItemSelectionModel::NoUpdate);
    QTest::keyClick(sheet, Qt::Key_Delete);
    QCOMPARE(cell(1, 2) + cell(2, 2) + cell(1, 3) + cell(2, 3), QString());
    // The second range, C4 rows 2 to 4, keeps 7, 8 and 9 although it is selected, and C1 keeps the
    // 3 just below the deleted block.
    QCOMPARE(cell(4, 2) + cell(4, 3) + cell(4, 4) + cell(1, 4), QString("7893"));

    // "全选" takes names and data of every column, not the headers.
    window->action("aselall_grid3")->trigger();
    const QModelIndexList all = sheet->selectionModel()->selectedIndexes();
    // 100 columns times 101 rows: the name row and 100 data rows.
    QCOMPARE(all.size(), 100 * 101);
    QVERIFY(!sheet->selectionModel()->isSelected(m->index(0, 1)));
    window->action("acopy_grid3")->trigger();
    // C3 has no name, hence the two TABs between b and c: an empty cell keeps its place, so the
    // columns line up when pasted back.
    QVERIFY(QApplication::clipboard()->text().startsWith("a\tb\t\tc\t"));
}

void SampleSheetPageTest::aCellStillBeingTypedCountsAndEnterMovesDown() {
    sheet->setFocus();
    sheet->setCurrentCell(1, 2);
    // Typed into the editor, Enter keeps the text and moves down.
    for (const char* value : {"10", "12", "9", "14"}) typeInto(value, Qt::Key_Return);
    // Four values, each closed with Enter, fill rows 2 to 5 and leave the cursor on row 6.
    QCOMPARE(cell(1, 5), QString("14"));
    QCOMPARE(sheet->currentRow(), 6);
    // The last value is still being edited when the compute button is pressed.
    typeInto("11");
    QVERIFY(sheet->indexWidget(sheet->currentIndex()));  // the cell's editor is open
    child<QLineEdit>("tjyEdit1")->setText("10");
    // click() does not move the focus as a mouse press might, so the open editor is not closed by
    // losing it. The 11 gets into the sheet because computing takes in the open editor first.
    child<QToolButton>("jstjyButton1")->click();
    QCOMPARE(cell(1, 6), QString("11"));
    // A sample size of 5 means the uncommitted 11 was counted along with 10, 12, 9 and 14.
    QVERIFY2(report().contains("<tr><td width=\"105\">样本量</td><td width=\"105\">5</td></tr>"), qPrintable(report()));
}

// One-sample by hand: C1 has mean 3 and variance 2.5, so the standard deviation is 1.58 and t = (3
// - 2) / √(2.5 / 5) = 1.414 with 4 degrees of freedom, far below the two-sided 5% value of 2.776.
void SampleSheetPageTest::computationInEveryMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("second");  // picker index of the second column
    QTest::addColumn<QStringList>("rows");
    // C1: 1..5, C2: 2, 4, .., 10, C3: 10 12 9 14 11, C4: 8 11 9 10 9
    QTest::newRow("one-sample against 2")
        << "dybtjy" << 1
        << QStringList{"<tr><td colspan=\"2\">样本C1</td></tr>",
                       "<tr><td width=\"105\">标准差</td><td width=\"105\">1.58</td></tr>",
                       "<tr><td width=\"105\">自由度</td><td width=\"105\">4</td></tr>",
                       "<tr><td width=\"105\">t</td><td width=\"105\">1.414</td></tr>",
                       "<tr><td width=\"105\">p值范围(双侧)</td><td width=\"105\">p>0.05</td></tr>"};
    // Means 3 and 6, variances 2.5 and 10: the standard error is √(2.5 / 5 + 10 / 5) = 1.581 and t
    // = -3 / 1.581 = -1.897. With equal sample sizes t and t' agree, so the degrees of freedom
    // tell them apart: 8 pooled, and 2.5² / (0.5² / 4 + 2² / 4) = 5.88, shown as 6.
    QTest::newRow("independent, pooled and Satterthwaite")
        << "dlybtjy" << 1
        << QStringList{"<tr><td width=\"105\">样本量</td><td width=\"105\">5</td><td width=\"105\">5</td></tr>",
                       "<tr><td width=\"105\">自由度</td><td colspan=\"2\">8</td></tr>",
                       "<tr><td width=\"105\">t</td><td colspan=\"2\">-1.897</td></tr>",
                       "<tr><td colspan=\"3\">t'检验(Satterthwaite近似法)</td></tr>",
                       "<tr><td width=\"105\">自由度</td><td colspan=\"2\">6</td></tr>",
                       "<tr><td width=\"105\">t'</td><td colspan=\"2\">-1.897</td></tr>"};
    // The differences C3 - C4 are 2, 1, 0, 4, 2, with mean 1.8 and variance 2.2, so t = 1.8 /
    // √(2.2 / 5) = 2.714 with 4 degrees of freedom.
    QTest::newRow("paired") << "pdybtjy" << 3
                            << QStringList{"<tr><td width=\"105\">自由度</td><td colspan=\"2\">4</td></tr>",
                                           "<tr><td width=\"105\">t</td><td colspan=\"2\">2.714</td></tr>"};
}

void SampleSheetPageTest::computationInEveryMode() {
    QFETCH(QString, mode);
    QFETCH(int, second);
    QFETCH(QStringList, rows);
    pasteAt(1, 2, "1\t2\t10\t8\n2\t4\t12\t11\n3\t6\t9\t9\n4\t8\t14\t10\n5\t10\t11\t9\n");
    window->action(mode.toUtf8().constData())->trigger();
    child<QLineEdit>("tjyEdit1")->setText("2");
    // Picker entry 2 is C3, which goes with entry 3, C4, from the table; the other modes keep C1
    // as the first column.
    if (mode == "pdybtjy") child<QComboBox>("tjyComboBox1")->setCurrentIndex(2);
    child<QComboBox>("tjyComboBox2")->setCurrentIndex(second);
    child<QToolButton>("jstjyButton1")->click();
    QVERIFY2(messages->messages.isEmpty(), qPrintable(messages->messages.join("; ")));
    const QString shown = report();
    for (const QString& row : rows) QVERIFY2(shown.contains(row), qPrintable(row + "\n" + shown));
    // The t' part belongs to the independent mode alone, since the other two have no second
    // variance to allow for.
    if (mode != "dlybtjy") QVERIFY(!shown.contains("t'"));
}

// The variances are 2.5 for 1 to 5 and 40 for 1, 5, 9, 13, 17. The report shows F = 40 / 2.5 = 16
// with the larger variance on top, although it is in the second column; the one-sided 5% value for
// 4 and 4 degrees of freedom is about 6.39.
void SampleSheetPageTest::fTestFromPastedColumns() {
    window->action("fjy")->trigger();
    // Two columns from a spreadsheet, names in the first line, pasted at the name row.
    pasteAt(1, 1, "体重\t身高\r\n1\t1\r\n2\t5\r\n3\t9\r\n4\t13\r\n5\t17\r\n");
    child<QToolButton>("jsfjySpeedButton1")->click();
    const QString shown = report();
    for (const char* row : {"<tr><td width=\"105\">&nbsp;</td><td>体重</td><td>身高</td></tr>",
                            "<tr><td width=\"105\">方差</td><td width=\"105\">2.5</td><td width=\"105\">40</td></tr>",
                            "<tr><td width=\"105\">F</td><td colspan=\"2\">16</td></tr>",
                            "<tr><td width=\"105\">p值范围<br>(单侧)</td><td colspan=\"2\">p<0.05</td></tr>"})
        QVERIFY2(shown.contains(QString::fromUtf8(row)), qPrintable(QString::fromUtf8(row) + "\n" + shown));
    QVERIFY(messages->messages.isEmpty());
}

// Each row gives the mode, the input for C1 and C2, the message expected and what C1 must hold
// afterwards, which is the input unchanged. An empty message goes with a computation that
// succeeds.
void SampleSheetPageTest::badInput_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("testValue");
    QTest::addColumn<QString>("name1");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("message");  // "" for none
    QTest::addColumn<bool>("reported");  // a report is shown
    QTest::addColumn<QString>("firstAfter");  // C1 rows 2.. afterwards, joined by "|"
    const QStringList five{"1", "2", "3", "4", "5"};
    // Nothing typed is rewritten or left out: text, an empty column and a
    // gap are refused with a message naming the cell or column.
    QTest::newRow("text in a data cell is refused, naming it")
        << "dlybtjy"
        << ""
        << "" << QStringList{"1", "abc", "3"} << five << "C1第2行“abc”不是有效的数值。" << false << "1|abc|3";
    QTest::newRow("empty column") << "dlybtjy"
                                  << ""
                                  << "" << QStringList{} << five << "C1列没有数值，每列至少需要2个数值才能计算标准差。"
                                  << false << "";
    // Rows in messages count as the labels do: the empty cell is data row 1, sheet row 2, and the
    // 7 below it is data row 2.
    QTest::newRow("values after an empty cell")
        << "dybtjy"
        << "0"
        << "" << QStringList{"", "7", "8"} << QStringList{}
        << "C1第1行是空的，但下面还有数据（C1第2行）。一列的数值应从第1行起连续填写，请删去空行或填上数值。" << false
        << "|7|8";
    QTest::newRow("one value that is text")
        << "dybtjy"
        << "1"
        << "" << QStringList{"x"} << QStringList{} << "C1第1行“x”不是有效的数值。" << false << "x";
    QTest::newRow("both columns constant")
        << "dlybtjy"
        << ""
        << "" << QStringList{"2", "2"} << QStringList{"3", "3"} << "标准差=0,不能计算t检验。" << false << "2|2";
    QTest::newRow("identical paired columns") << "pdybtjy"
                                              << ""
                                              << "" << five << five << "两列不能完全相同。" << false << "1|2|3|4|5";
    QTest::newRow("paired columns of different lengths")
        << "pdybtjy"
        << ""
        << "" << QStringList{"1", "2", "3"} << five << "两列行数不一致，不能计算配对资料的t检验。" << false << "1|2|3";
    QTest::newRow("no test value") << "dybtjy"
                                   << ""
                                   << "" << five << QStringList{} << "请输入检验值" << false << "1|2|3|4|5";
    QTest::newRow("test value not a number")
        << "dybtjy"
        << "a"
        << "" << five << QStringList{} << "请输入有效检验值" << false << "1|2|3|4|5";
    QTest::newRow("name with < and &") << "dlybtjy"
                                       << ""
                                       << "a<b&c" << five << QStringList{"2", "4", "6", "9"} << "" << true
                                       << "1|2|3|4|5";
    QTest::newRow("F test, a constant column")
        << "fjy"
        << ""
        << "" << five << QStringList{"4", "4", "4"} << "方差=0,不能计算F检验。" << false << "1|2|3|4|5";
}

void SampleSheetPageTest::badInput() {
    QFETCH(QString, mode);
    QFETCH(QString, testValue);
    QFETCH(QString, name1);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, message);
    QFETCH(bool, reported);
    QFETCH(QString, firstAfter);
    window->action(mode.toUtf8().constData())->trigger();
    fillColumn(1, name1, first);
    fillColumn(2, "", second);
    // The third column holds text that would be refused if it were read, so a message about it, or
    // a change to it, would show that the computation looked beyond the chosen columns.
    fillColumn(3, "别动", {"abc", "-1"});  // a column nobody chose
    child<QLineEdit>("tjyEdit1")->setText(testValue);
    // A refused computation has to empty the pane, so that an old report is not taken for the
    // result of the new input.
    window->reportPane()->setjg("<html><body>old</body></html>");
    window->action(mode == "fjy" ? "jsfjy" : "jstjy")->trigger();

    QCOMPARE(messages->messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(!window->reportPane()->report().empty(), reported);
    QStringList after;
    // At least one row is read even for an empty list, so the empty column gives one empty string
    // and matches the \"\" in its table row.
    for (int r = 2; r < 2 + std::max(static_cast<int>(first.size()), 1); ++r) after << cell(1, r);
    QCOMPARE(after.join("|"), firstAfter);
    QCOMPARE(cell(3, 1) + cell(3, 2) + cell(3, 3), QString("别动abc-1"));
    if (!name1.isEmpty()) QVERIFY(report().contains("a&lt;b&c"));
}

void SampleSheetPageTest::looksAndCrossHair() {
    // Row 1 holds the name -3 and rows 2 to 5 the values. Of these, -2.5 alone is to be red: abc
    // is no number, -0 is not below zero, and 4 is positive.
    fillColumn(2, "-3", {"-2.5", "abc", "-0", "4"});
    QAbstractItemModel* m = sheet->model();
    const QColor red(255, 0, 0);
    QCOMPARE(m->data(m->index(1, 2), Qt::BackgroundRole).value<QColor>(), QColor(245, 245, 245));
    QVERIFY(m->data(m->index(1, 2), Qt::ForegroundRole).value<QColor>() != red);  // a name is never red
    QCOMPARE(m->data(m->index(2, 2), Qt::ForegroundRole).value<QColor>(), red);
    for (int row : {3, 4, 5}) QVERIFY(m->data(m->index(row, 2), Qt::ForegroundRole).value<QColor>() != red);
    // Values stand to the right and centred vertically, names in the middle, so the name row is
    // set off by alignment as well as by its background.
    QCOMPARE(Qt::Alignment(m->data(m->index(2, 2), Qt::TextAlignmentRole).toInt()), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(Qt::Alignment(m->data(m->index(1, 2), Qt::TextAlignmentRole).toInt()), Qt::Alignment(Qt::AlignCenter));

    // The headers of the current column and row take the button face.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const auto header = [m](int section, Qt::Orientation o) {
        return m->headerData(section, o, Qt::BackgroundRole).value<QColor>();
    };
    sheet->setCurrentCell(7, 30);
    QCOMPARE(header(7, Qt::Horizontal), face);
    QCOMPARE(header(30, Qt::Vertical), face);
    QCOMPARE(header(6, Qt::Horizontal), QColor(Qt::white));
    // One step right moves the mark from C7 to C8: the old header has to go back to white, while
    // the row's header stays marked because the row did not change.
    QTest::keyClick(sheet, Qt::Key_Right);
    QCOMPARE(header(7, Qt::Horizontal), QColor(Qt::white));
    QCOMPARE(header(8, Qt::Horizontal), face);
    QCOMPARE(header(30, Qt::Vertical), face);
}

void SampleSheetPageTest::draggedColumnTakesItsCells() {
    fillColumn(1, "x", {"1"});
    fillColumn(2, "y", {"2"});
    fillColumn(3, "z", {"3"});
    // moveSection is the call a header drag ends in. The sheet turns the move into a move of cells
    // and puts the sections back in order, so column numbers used elsewhere keep matching what is
    // on screen.
    QHeaderView* top = sheet->horizontalHeader();
    top->moveSection(1, 3);  // what a drag of C1's header onto C3 does
    // C1 goes to the third place and the other two move up by one, x y z becoming y z x; names and
    // values travel together, as the next line shows with 2 3 1.
    QCOMPARE(cell(1, 1) + cell(2, 1) + cell(3, 1), QString("yzx"));
    QCOMPARE(cell(1, 2) + cell(2, 2) + cell(3, 2), QString("231"));
    QCOMPARE(top->visualIndex(1), 1);  // the headers stay in order: C1, C2, C3
    QCOMPARE(top->visualIndex(3), 3);
    QHeaderView* left = sheet->verticalHeader();
    left->moveSection(2, 1);  // data row 1 dragged onto the name row
    // The swap goes through the whole row: in C3 the value 1 is now the name and x the first
    // value.
    QCOMPARE(cell(3, 1) + cell(3, 2), QString("1x"));
    // Nothing moves into the header row: a row dropped there lands on row 1.
    left->moveSection(3, 0);
    QCOMPARE(left->visualIndex(0), 0);
    // The empty row 3 landed on row 1 and pushed the other two down, so C3 now reads empty, 1, x
    // from the name row on.
    QCOMPARE(cell(3, 1) + "|" + cell(3, 2) + "|" + cell(3, 3), QString("|1|x"));
}

// Supplies main with a QApplication, which the widgets and the clipboard need. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(SampleSheetPageTest)
#include "sample_sheet_page_test.moc"
