// The critical value tables window, opened from the main window's 卡方值表,
// t值表 and F值表.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include "ui/colours.hpp"
#include "ui/critical_tables_window.hpp"
#include "ui/string_grid.hpp"
#include "ui_test_support.hpp"

using tallymere::ui::CriticalTablesWindow;
using tallymere::ui::CriticalTableView;

// Runs the program's main window and reads the tables windows it opens, checking contents, keys,
// highlight, drawing and scrolling. init() builds a fresh main window for each test and cleanup()
// tears it down. Most tests call open() to trigger a menu action, then look up a grid by object
// name and compare its model, its selection or a screen grab with fixed expectations.
// drawingRules() instead builds a small view of its own. Cell positions are written column first
// in the test data and helpers, but row first in calls to the model.
class CriticalTablesWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The sink exists before the window and, in cleanup(), goes after it, so what is reported
    // while the window starts or closes is still recorded.
    void init() {
        recorder = std::make_unique<RecordingSink>();
        main = openWindow(folder);
    }
    void cleanup() {
        main.reset();
        // A recorded message fails the test even when its own checks passed. The check follows
        // main.reset() so that messages from closing count too.
        QVERIFY2(recorder->messages.isEmpty(), qPrintable(recorder->messages.join("; ")));
        recorder.reset();
    }

    void eachActionOpensItsTable_data();
    void eachActionOpensItsTable();
    void fTabs();
    void readOnlyWithTheCurrentRowHighlighted();
    void ctrlC();
    void crossHairFollowsTheCurrentCell();
    void drawingRules();
    void headersStayWhileTheTableScrolls();
    void twoWindowsAreIndependent();

private:
    // Triggers the action and returns the newest tables window. New children are appended to the
    // parent's list, so with several windows open the last one found is the one just made. Returns
    // null if the action opened none; a window that does not become active in time gives only a
    // warning.
    CriticalTablesWindow* open(const char* action) {
        main->action(action)->trigger();
        const QList<CriticalTablesWindow*> all = main->findChildren<CriticalTablesWindow*>();
        CriticalTablesWindow* w = all.isEmpty() ? nullptr : all.last();
        if (!w) return nullptr;
        w->activateWindow();  // as the window manager does with a new window
        // (A window over the active main window counts as active already.)
        if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; })) qWarning("tables window not active");
        return w;
    }
    static CriticalTableView* grid(QWidget* w, const char* name) { return w->findChild<CriticalTableView*>(name); }
    // Takes column then row, the reverse of the model's index(row, column).
    static QString text(CriticalTableView* g, int col, int row) {
        return g->model()->index(row, col).data().toString();
    }

    // Members are destroyed from the bottom up: the window first, then the sink, then the folder
    // the window was opened on. The folder is shared by all tests of the run, while the other two
    // are made anew for each.
    SettingsFolder folder;
    std::unique_ptr<RecordingSink> recorder;
    std::unique_ptr<tallymere::MainWindow> main;
};

void CriticalTablesWindowTest::eachActionOpensItsTable_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<QString>("gridName");
    QTest::addColumn<QStringList>("cells");  // "col,row=text"
    QTest::newRow("kfzb") << "kfzb" << QSize(930, 768) << 0 << "kfzbPanel1"
                          << "卡方检验临界值表" << 25 << "kfzbStringGrid1"
                          << QStringList{"0,0=n'\\p", "1,1=……", "10,1=3.84 ", "13,37=140.17 ", "0,38="};
    QTest::newRow("tzb") << "tzb" << QSize(710, 768) << 1 << "tzbPanel1"
                         << "t检验临界值表" << 34 << "tzbStringGrid1"
                         << QStringList{"0,0=n＇P(2)", "0,1=   P(1)", "2,2=3.078", "4,51=1.96", "0,51=∝"};
    QTest::newRow("fzb") << "fzb" << QSize(1024, 768) << 2 << "fzbPanel1"
                         << "F检验临界值表" << 32 << "fzbStringGrid1"
                         << QStringList{"0,0=f小\\f大", "1,1=161", "30,1=254", "1,10=4.96"};
}

void CriticalTablesWindowTest::eachActionOpensItsTable() {
    QFETCH(QString, action);
    QFETCH(QSize, size);
    QFETCH(int, page);
    QFETCH(QString, panel);
    QFETCH(QString, title);
    QFETCH(int, panelHeight);
    QFETCH(QString, gridName);
    QFETCH(QStringList, cells);

    CriticalTablesWindow* w = open(action.toUtf8().constData());
    QVERIFY(w);
    QVERIFY(w->isWindow() && w->isVisible());
    QCOMPARE(w->size(), size);
    QCOMPARE(w->windowTitle(), QString("TallymereV2.1"));
    QCOMPARE(w->findChild<QStackedWidget*>("mainNotebook1")->currentIndex(), page);
    auto* label = w->findChild<QLabel*>(panel);
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), title);
    QCOMPARE(label->height(), panelHeight);
    CriticalTableView* g = grid(w, gridName.toUtf8().constData());
    QVERIFY(g && g->isVisible());
    for (const QString& cell : cells) {
        // "13,37=140.17 " gives column 13, row 37 and "140.17 ", whose trailing space is part of
        // the expected text. "0,38=" leaves an empty second part, so that cell must be empty. An
        // expected text cannot itself contain "=".
        const QStringList whereWhat = cell.split('=');
        const QStringList at = whereWhat[0].split(',');
        QCOMPARE(text(g, at[0].toInt(), at[1].toInt()), whereWhat[1]);
    }
    // The first cell of the table body is current.
    QCOMPARE(g->currentIndex(), g->model()->index(g->gridModel()->grid().FixedRows(), 1));

    // Escape on the table closes the window.
    QPointer<CriticalTablesWindow> closed(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(g, Qt::Key_Escape);
    // The pointer becomes null only when the window is destroyed, so hiding it would not be
    // enough. Deletion may come later from the event loop, hence the wait; w must not be used
    // after this.
    QTRY_VERIFY(closed.isNull());
}

void CriticalTablesWindowTest::fTabs() {
    CriticalTablesWindow* w = open("fzb");
    auto* tabs = w->findChild<QTabWidget*>("fzbPageControl1");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("   α=0.05   "));
    QCOMPARE(tabs->tabText(1), QString("   α=0.01   "));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->currentWidget()->objectName(), QString("fzbTabSheet1"));
    QVERIFY(grid(w, "fzbStringGrid1")->isVisible());
    QCOMPARE(grid(w, "fzbStringGrid1")->columnWidth(0), 78);
    QCOMPARE(grid(w, "fzbStringGrid1")->columnWidth(1), 64);

    tabs->setCurrentIndex(1);
    // The checks below read cells 1,1 and 1,10, which hold 161 and 4.96 in the 5% table but 4052
    // and 10 here, so showing the same table on both tabs would fail.
    CriticalTableView* onePercent = grid(w, "fzbStringGrid2");
    QVERIFY(onePercent->isVisible());
    QCOMPARE(text(onePercent, 0, 0), QString("df小\\df大"));
    QCOMPARE(text(onePercent, 1, 1), QString("4052"));
    QCOMPARE(text(onePercent, 1, 10), QString("10"));
}

void CriticalTablesWindowTest::readOnlyWithTheCurrentRowHighlighted() {
    CriticalTablesWindow* w = open("tzb");
    CriticalTableView* g = grid(w, "tzbStringGrid1");
    QCOMPARE(g->columnWidth(0), 75);
    g->setFocus();
    // The table has two header rows, so the start is row 2, column 1; Down and Right lead to row
    // 3, column 2.
    QTest::keyClick(g, Qt::Key_Down);
    QTest::keyClick(g, Qt::Key_Right);
    QCOMPARE(g->currentIndex(), g->model()->index(3, 2));
    // The whole body row is selected; the header column is not.
    QCOMPARE(g->selectionModel()->selectedIndexes().size(), 8);
    for (const QModelIndex& i : g->selectionModel()->selectedIndexes()) QCOMPARE(i.row(), 3);

    // Typing, F2 and Return are the usual ways to start or finish an edit. An editor would take
    // the focus from the grid, so the focus check shows that none opened, and the last check that
    // the value stayed.
    QTest::keyClicks(g, "9");
    QTest::keyClick(g, Qt::Key_F2);
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), g);
    QCOMPARE(text(g, 2, 3), QString("1.886"));
}

// Ctrl+C empties the clipboard; with Ctrl alone the current cell follows as
// block text, with another modifier the clipboard stays empty.
void CriticalTablesWindowTest::ctrlC() {
    CriticalTablesWindow* w = open("kfzb");
    CriticalTableView* g = grid(w, "kfzbStringGrid1");
    g->setFocus();
    g->setCurrentIndex(g->model()->index(1, 10));
    // Known old text shows that the copy really replaced the clipboard. The second key press
    // likewise starts from the copied "3.84 ", so an empty result means it was cleared.
    QApplication::clipboard()->setText("old");
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("3.84 \r\n"));
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

// Only the header cells of the current column and row carry the
// highlight, in the model and on the screen.
void CriticalTablesWindowTest::crossHairFollowsTheCurrentCell() {
    CriticalTablesWindow* w = open("tzb");
    CriticalTableView* g = grid(w, "tzbStringGrid1");
    const QColor highlight = tallymere::ui::inactiveCaptionColour(g->palette());
    // If the palette made the highlight white, lit and unlit cells would look alike and the checks
    // below would prove nothing.
    QVERIFY(highlight != QColor(Qt::white));
    g->setFocus();
    // Checks the header cells twice, as the model reports them and as they are painted. A failed
    // check inside the lambda leaves only the lambda, so the later steps of the test still run.
    auto checkHeaders = [&](int col, int row) {
        const tallymere::TextGrid& t = g->gridModel()->grid();
        for (int r = 0; r < t.RowCount(); ++r)
            for (int c = 0; c < t.ColCount(); ++c) {
                if (r >= t.FixedRows() && c >= 1) continue;
                // With column 3 and row 2 current, the lit cells are 3,0 and 3,1 in the two header
                // rows and 0,2 in the header column. The corner cells stay white, because the
                // current cell is in the body.
                const bool lit = (r < t.FixedRows() && c == col) || (c == 0 && r == row);
                const QColor shown = g->model()->index(r, c).data(Qt::BackgroundRole).value<QColor>();
                QVERIFY2(shown == (lit ? highlight : QColor(Qt::white)), qPrintable(QString("%1,%2").arg(c).arg(r)));
            }
        // On screen: the header cell of the current column and of a
        // neighbouring column, read where the strips draw them.
        const QImage shot = g->grab().toImage();
        // Cell positions count from the viewport, but the grab covers the whole widget, so the
        // viewport's offset is added.
        const QPoint origin = g->viewport()->geometry().topLeft();
        auto pixel = [&](int c, int r) {
            const QRect cell(g->columnViewportPosition(c), g->rowViewportPosition(r), g->columnWidth(c),
                             g->rowHeight(r));
            // Three pixels in from the corner keeps the sample off the cell's edge.
            return shot.pixelColor(origin + QPoint(cell.left() + 3, cell.top() + 3));
        };
        QCOMPARE(pixel(col, 0), highlight);
        // Column 1 is the unlit neighbour, unless it is current itself; then column 2 serves.
        QCOMPARE(pixel(col == 1 ? 2 : 1, 0), QColor(Qt::white));
        QCOMPARE(pixel(0, row), highlight);
        QCOMPARE(pixel(0, row + 1), QColor(Qt::white));
    };
    checkHeaders(1, 2);
    QTest::keyClick(g, Qt::Key_Right);
    QTest::keyClick(g, Qt::Key_Right);
    checkHeaders(3, 2);
    QTest::keyClick(g, Qt::Key_Down);
    checkHeaders(3, 3);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                      QPoint(g->columnViewportPosition(5) + 10, g->rowViewportPosition(7) + 5));
    checkHeaders(5, 7);
}

// Rows 0 and 1 and column 0 centred, other cells right-aligned and red when
// negative: a small table of its own, read off the screen.
void CriticalTablesWindowTest::drawingRules() {
    // Listed row by row. "-2.5" stands in column 1 of both row 1 and row 2, so a difference in how
    // the two are drawn can come only from their row.
    static const char* const cells[] = {"",  "a",    "b",  //
                                        "1", "-2.5", "x",  //
                                        "2", "-2.5", "2.5"};
    const tallymere::CriticalTable table(3, 3, 1, cells);
    CriticalTableView view("probe", table, 80, 0, nullptr);
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCurrentIndex(view.model()->index(2, 0));  // no row of the probe cells highlighted
    const QImage shot = view.grab().toImage();
    const QPoint origin = view.viewport()->geometry().topLeft();
    struct Ink {
        // The start values lie outside any cell, so the first text pixel replaces both; right
        // stays -1 when a cell shows no text.
        int red = 0, left = 1 << 20, right = -1;
    };
    // The text pixels of a cell: how many are red, and where they begin and end.
    auto ink = [&](int col, int row, QRect* cell) {
        *cell = QRect(view.columnViewportPosition(col), view.rowViewportPosition(row), view.columnWidth(col) - 1,
                      view.rowHeight(row) - 1)
                    .translated(origin);
        Ink found;
        for (int y = cell->top(); y < cell->bottom(); ++y)
            for (int x = cell->left(); x < cell->right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Lighter pixels count as background. Pure red has a lightness of about 127, so
                // red text still passes as ink.
                if (c.lightness() > 200) continue;
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
                if (c.red() > 150 && c.green() < 100) ++found.red;
            }
        return found;
    };
    QRect cell;
    const Ink centred = ink(1, 1, &cell);
    // Without text the margins compared below would be meaningless.
    QVERIFY(centred.right > 0);
    QCOMPARE(centred.red, 0);  // row 1 is centred, never red
    // The left and right margins may differ by up to 3 pixels, as glyph shapes and rounding keep
    // them from being exactly equal.
    QVERIFY(std::abs((centred.left - cell.left()) - (cell.right() - centred.right)) <= 3);
    const Ink negative = ink(1, 2, &cell);
    QVERIFY(negative.red > 0);
    QVERIFY(cell.right() - negative.right <= 6);
    // A wide left margin beside the narrow right one rules out text that merely fills the cell.
    QVERIFY(negative.left - cell.left() > 20);
    // A positive number in the same row is not red, so the colour comes from the sign and not from
    // the row.
    QCOMPARE(ink(2, 2, &cell).red, 0);
}

// The header rows and column stay in place: far down and right in the F
// table, the strips still show the column keys and the df column.
void CriticalTablesWindowTest::headersStayWhileTheTableScrolls() {
    CriticalTablesWindow* w = open("fzb");
    CriticalTableView* g = grid(w, "fzbStringGrid1");
    g->setFocus();
    g->setCurrentIndex(g->model()->index(50, 30));  // ∞ row, ∞ column
    QVERIFY(g->verticalScrollBar()->value() > 0);
    QVERIFY(g->horizontalScrollBar()->value() > 0);
    // Looks up the widget lying over the top of the grid, halfway across. Without a header strip
    // this would be the grid's own viewport, whose parent is g; a strip is a table view of its
    // own.
    QWidget* top = g->childAt(g->viewport()->geometry().topLeft() + QPoint(g->width() / 2, 5));
    QVERIFY(top && qobject_cast<QTableView*>(top->parentWidget()) && top->parentWidget() != g);
    // The current cell is not hidden under a strip.
    QVERIFY(g->rowViewportPosition(50) >= g->rowHeight(0));
    // The strips cover the start of the viewport, so a cell is in sight only if it begins beyond
    // the header column's width, and likewise below the header row.
    QVERIFY(g->columnViewportPosition(30) >= g->columnWidth(0));

    // The wheel moves the current row in the F tables.
    QWheelEvent wheel(QPointF(100, 100), g->viewport()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of 240 is two wheel notches of 120, and positive means up: row 50 becomes row 48
    // while the column stays.
    QApplication::sendEvent(g->viewport(), &wheel);
    QCOMPARE(g->currentIndex(), g->model()->index(48, 30));
}

void CriticalTablesWindowTest::twoWindowsAreIndependent() {
    CriticalTablesWindow* first = open("kfzb");
    CriticalTablesWindow* second = open("kfzb");
    QVERIFY(first && second && first != second);
    CriticalTableView* g1 = grid(first, "kfzbStringGrid1");
    CriticalTableView* g2 = grid(second, "kfzbStringGrid1");
    // Moves only the first window; the second must keep its start cell, and its header for column
    // 3 must stay white.
    g1->setCurrentIndex(g1->model()->index(5, 3));
    QCOMPARE(g2->currentIndex(), g2->model()->index(1, 1));
    QVERIFY(g2->model()->index(0, 3).data(Qt::BackgroundRole).value<QColor>() == QColor(Qt::white));

    QPointer<CriticalTablesWindow> closed(first);
    first->close();
    // Waits until the first window is really gone, so that the copy below shows the second working
    // without it.
    QTRY_VERIFY(closed.isNull());
    second->activateWindow();
    g2->setFocus();
    g2->setCurrentIndex(g2->model()->index(2, 2));
    QTest::keyClick(g2, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("0.02 \r\n"));
    // A new window starts afresh.
    CriticalTablesWindow* third = open("kfzb");
    // The second window is still open at row 2, column 2, so starting at 1,1 shows that the
    // position is not carried over between windows.
    QCOMPARE(grid(third, "kfzbStringGrid1")->currentIndex(), grid(third, "kfzbStringGrid1")->model()->index(1, 1));
}

// The test class is declared in a .cpp file, so the generated .moc must be included after it for
// its Q_OBJECT code to be built.
QTEST_MAIN(CriticalTablesWindowTest)
#include "critical_tables_window_test.moc"
