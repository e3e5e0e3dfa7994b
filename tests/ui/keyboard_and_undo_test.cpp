// The keyboard paths of the main window, its pages and the dialogs, and the
// undo and redo of every grid edit: each edit is done, undone and redone by
// its keys, and must give back exactly the cells it had.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QHeaderView>
#include <functional>
#include <map>

#include "ui/about_window.hpp"
#include "ui/batch_window.hpp"
#include "ui/grid_undo.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/settings_window.hpp"
#include "ui/string_grid.hpp"
#include "ui_test_support.hpp"

using tallymere::TextGrid;
using tallymere::ui::SampleSheetGrid;
using tallymere::ui::StringGrid;

namespace {

// The strips a grid's frozen headers lay over its viewport: along the top,
// down the left, and over the corner where they meet.
struct Strips {
    QTableView *top = nullptr, *left = nullptr, *corner = nullptr;
};
Strips stripsOf(QTableView* grid) {
    Strips s;
    const QRect area = grid->viewport()->geometry();
    for (QTableView* strip : grid->findChildren<QTableView*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r = strip->geometry();
        if (r.width() == area.width() && r.height() < area.height())
            s.top = strip;
        else if (r.height() == area.height() && r.width() < area.width())
            s.left = strip;
        else
            s.corner = strip;
    }
    return s;
}

// A press at `from` on a strip, a move to `to` and a release there.
void drag(QTableView* strip, QPoint from, QPoint to) {
    QWidget* v = strip->viewport();
    QTest::mousePress(v, Qt::LeftButton, {}, from);
    QTest::mouseMove(v, from + (to - from) / 2);
    QTest::mouseMove(v, to);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
}

// Every cell of a grid, headers included, with the grid's size.
QStringList cellsOf(const TextGrid& g) {
    QStringList out{QString("%1x%2").arg(g.ColCount()).arg(g.RowCount())};
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c) out << QString::fromStdString(g.cell(c, r));
    return out;
}

}  // namespace

class KeyboardAndUndoTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        messages = std::make_unique<RecordingSink>();
        window = openWindow(folder);
    }
    void cleanup() {
        window.reset();
        messages.reset();
    }

    void contingencyGridEditsUndoAndRedo_data();
    void contingencyGridEditsUndoAndRedo();
    void sheetEditsUndoAndRedo_data();
    void sheetEditsUndoAndRedo();
    void sheetClearNeedsNoQuestionAndComesBack();
    void sheetPasteWiderThanTheSheetSaysWhatWasLeftOut();
    void ctrlTabLeavesTheGrids();
    void tabGoesAroundEveryPage_data();
    void tabGoesAroundEveryPage();
    void aClickAnywhereInACellEditsIt();
    void menusHaveAccessLettersAndTheTModes();
    void computeKeyAndEnterInTheTestValue();
    void settingsDialogKeys();
    void aboutDialogKeys();
    void rowByColumnGridResizesAndFits_data();
    void rowByColumnGridResizesAndFits();
    void rowByColumnGridMovesAreUndoSteps_data();
    void rowByColumnGridMovesAreUndoSteps();
    void aMovedColumnIsComputedWhereItIsShown();
    void totalsDoNotMove();
    void headersStayInSightWhileTheGridScrolls_data();
    void headersStayInSightWhileTheGridScrolls();
    void undoPutsBackTheFormatAndSizes_data();
    void undoPutsBackTheFormatAndSizes();
    void batchClearAndSheetDragsAreUndoSteps_data();
    void batchClearAndSheetDragsAreUndoSteps();
    void onlineCommandsLeaveNoBusyCursor_data();
    void onlineCommandsLeaveNoBusyCursor();

private:
    template <class T>
    T* child(const char* name) const {
        T* w = window->findChild<T*>(name);
        if (!w) qFatal("no %s", name);
        return w;
    }
    // Presses the keys on the focused widget.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY2(target, "nothing has the focus");
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // Does the edit, then undoes it with Ctrl+Z and redoes it with Ctrl+Y
    // and, after a second undo, with Ctrl+Shift+Z, comparing every cell.
    void doUndoRedo(QWidget* grid, const std::function<const TextGrid&()>& cells, const std::function<void()>& edit) {
        grid->setFocus();
        const QStringList before = cellsOf(cells());
        edit();
        const QStringList after = cellsOf(cells());
        QVERIFY2(after != before, "the edit changed nothing");
        grid->setFocus();
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cellsOf(cells()), before);
        press(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(cellsOf(cells()), after);
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cellsOf(cells()), before);
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(cellsOf(cells()), after);
    }

    // The row-by-column page with a 3 × 3 table: cell (c, r) holds r·10 + c.
    StringGrid* filledRowByColumn() {
        window->action("hcl")->trigger();
        auto* grid = child<StringGrid>("SGrid1");
        TextGrid& g = grid->grid();
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) g.setCell(c, r, std::to_string(r * 10 + c));
        grid->showGrid();
        grid->undoStack()->clear();
        return grid;
    }

    SettingsFolder folder;
    std::unique_ptr<RecordingSink> messages;
    std::unique_ptr<tallymere::MainWindow> window;
};

// A filled 3 × 3 table on the row-by-column page (SGrid1) or the R×R page
// (SGrid2), then one edit of each kind.
void KeyboardAndUndoTest::contingencyGridEditsUndoAndRedo_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("edit");
    for (const char* page : {"hcl", "rrpdzl"})
        for (const char* edit : {"type", "paste", "cut", "delete", "empty", "clear button", "size"})
            QTest::newRow(qPrintable(QString("%1 %2").arg(page, edit))) << QString(page) << QString(edit);
    QTest::newRow("hcl format") << "hcl"
                                << "format";
}

void KeyboardAndUndoTest::contingencyGridEditsUndoAndRedo() {
    QFETCH(QString, page);
    QFETCH(QString, edit);
    const bool rxc = page == "hcl";
    window->action(qPrintable(page))->trigger();
    auto* grid = child<StringGrid>(rxc ? "SGrid1" : "SGrid2");
    TextGrid& g = grid->grid();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) g.setCell(c, r, std::to_string(r * 10 + c));
    g.setFocus(2, 2);
    g.setSelection({2, 2, 3, 3});
    grid->showGrid();
    grid->undoStack()->clear();

    const auto menuItem = [&](const char* caption) {
        for (QAction* a : grid->popupMenu()->actions())
            if (a->text() == caption) return a;
        qFatal("no item %s", caption);
    };
    const std::map<QString, std::function<void()>> edits{
        {"type", [&] { typeIntoFocus("7", Qt::Key_Return); }},
        {"paste",
         [&] {
             QApplication::clipboard()->setText("1\t2\r\n3\t4\r\n");
             press(Qt::Key_V, Qt::ControlModifier);
         }},
        {"cut", [&] { press(Qt::Key_X, Qt::ControlModifier); }},
        {"delete", [&] { press(Qt::Key_Delete); }},
        {"empty", [&] { menuItem("清空")->trigger(); }},
        {"clear button", [&] { child<QToolButton>(rxc ? "qchclbutton1" : "qcrrButton1")->click(); }},
        {"size",
         [&] {
             // Up in the size edit steps its spinner, which empties the table.
             auto* size = lineEdit(window.get(), rxc ? "hclEdit1" : "rrEdit1");
             size->setFocus();
             press(Qt::Key_Up);
         }},
        {"format", [&] { child<QAbstractButton>("hclRadioButton2")->click(); }},
    };
    doUndoRedo(
        grid, [&]() -> const TextGrid& { return grid->gridModel()->grid(); }, edits.at(edit));
}

// The sheet with two filled columns, then one edit of each kind.
void KeyboardAndUndoTest::sheetEditsUndoAndRedo_data() {
    QTest::addColumn<QString>("edit");
    for (const char* edit :
         {"type", "paste", "paste beside the data", "paste growing rows", "cut", "delete", "empty", "clear button"})
        QTest::newRow(edit) << QString(edit);
}

void KeyboardAndUndoTest::sheetEditsUndoAndRedo() {
    QFETCH(QString, edit);
    window->action("tjy")->trigger();
    auto* sheet = child<SampleSheetGrid>("SGrid3");
    TextGrid& g = sheet->sheetModel()->grid();
    g.setCell(1, 1, "before");
    for (int r = 2; r <= 5; ++r) {
        g.setCell(1, r, std::to_string(r));
        g.setCell(2, r, std::to_string(-r));
    }
    sheet->sheetModel()->allCellsChanged();
    sheet->setCurrentCell(1, 3);
    const int lastRow = g.RowCount() - 1;
    const std::map<QString, std::function<void()>> edits{
        {"type", [&] { typeIntoFocus("8.5", Qt::Key_Return); }},
        {"paste",
         [&] {
             QApplication::clipboard()->setText("1\t2\t3\n4\n");
             press(Qt::Key_V, Qt::ControlModifier);
         }},
        {"paste beside the data",  // the rows' cells left of the paste stay theirs
         [&] {
             sheet->setCurrentCell(3, 4);
             QApplication::clipboard()->setText("1\t2\n\n3\n");
             press(Qt::Key_V, Qt::ControlModifier);
             QCOMPARE(g.cell(2, 4), std::string("-4"));
             QCOMPARE(g.cell(3, 6), std::string("3"));
         }},
        {"paste growing rows",
         [&] {
             sheet->setCurrentCell(2, lastRow);
             QApplication::clipboard()->setText("1\n2\n3\n");
             press(Qt::Key_V, Qt::ControlModifier);
             QCOMPARE(g.RowCount(), lastRow + 3);
         }},
        {"cut",
         [&] {
             sheet->selectionModel()->select(QItemSelection(sheet->model()->index(2, 1), sheet->model()->index(4, 2)),
                                             QItemSelectionModel::Select);
             press(Qt::Key_X, Qt::ControlModifier);
         }},
        {"delete", [&] { press(Qt::Key_Delete); }},
        {"empty", [&] { child<QAction>("aclear_grid3")->trigger(); }},
        {"clear button", [&] { child<QToolButton>("qctjyButton1")->click(); }},
    };
    doUndoRedo(
        sheet, [&]() -> const TextGrid& { return sheet->cells(); }, edits.at(edit));
}

void KeyboardAndUndoTest::sheetClearNeedsNoQuestionAndComesBack() {
    window->action("tjy")->trigger();
    auto* sheet = child<SampleSheetGrid>("SGrid3");
    sheet->sheetModel()->grid().setCell(3, 4, "42");
    child<QToolButton>("qctjyButton1")->click();
    QVERIFY(messages->messages.isEmpty());  // no question asked
    QCOMPARE(window->statusBar()->currentMessage(), QString("已清除，按Ctrl+Z恢复"));
    QCOMPARE(sheet->cells().cell(3, 4), std::string());
    QCOMPARE(QApplication::focusWidget(), sheet);
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(sheet->cells().cell(3, 4), std::string("42"));
}

void KeyboardAndUndoTest::sheetPasteWiderThanTheSheetSaysWhatWasLeftOut() {
    window->action("tjy")->trigger();
    auto* sheet = child<SampleSheetGrid>("SGrid3");
    const int last = sheet->cells().ColCount() - 1;
    sheet->setFocus();
    sheet->setCurrentCell(last - 1, 2);
    QApplication::clipboard()->setText("1\t2\t3\t4\n5\t6\n");  // two columns more than fit
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(sheet->cells().cell(last, 2), std::string("2"));
    QCOMPARE(sheet->cells().ColCount(), last + 1);
    QCOMPARE(window->statusBar()->currentMessage(), QString("粘贴的数据超出最后一列，有2列未粘贴。"));
}

// Tab moves between the cells; Ctrl+Tab leaves the grid forward and
// Ctrl+Shift+Tab backward, on the grid pages and the sheet.
void KeyboardAndUndoTest::ctrlTabLeavesTheGrids() {
    const std::pair<const char*, const char*> grids[] = {{"hcl", "SGrid1"}, {"rrpdzl", "SGrid2"}, {"tjy", "SGrid3"}};
    for (const auto& [function, name] : grids) {
        window->action(function)->trigger();
        auto* grid = child<QAbstractItemView>(name);
        grid->setFocus();
        const QModelIndex start = grid->currentIndex();
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QVERIFY2(grid->currentIndex() != start, name);
        press(Qt::Key_Tab, Qt::ControlModifier);
        QWidget* next = QApplication::focusWidget();
        QVERIFY2(next && next != grid && !grid->isAncestorOf(next), name);
        grid->setFocus();
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QWidget* previous = QApplication::focusWidget();
        QVERIFY2(previous && previous != grid && previous != next, name);
    }
}

void KeyboardAndUndoTest::tabGoesAroundEveryPage_data() {
    QTest::addColumn<QString>("function");
    for (const char* f : {"sgbgs", "fssgs", "fslgs", "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "dybtjyMenu",
                          "pdybtjyMenu", "fjy", "zhjyPage", "kwjyMenu"})
        QTest::newRow(f) << f;
}

// From the page's first control, Tab (Ctrl+Tab out of a grid) goes round the
// whole window and back, stopping at every control of the page on its way:
// no control is out of reach and none keeps the focus. (Of a group of radio
// buttons only the checked one is a Tab stop; the arrow keys choose.)
void KeyboardAndUndoTest::tabGoesAroundEveryPage() {
    QFETCH(QString, function);
    child<QAction>(function.toUtf8().constData())->trigger();
    auto* pages = child<QWidget>("mainNotebook1");
    QList<QWidget*> controls;
    for (QWidget* w : pages->findChildren<QWidget*>()) {
        const auto* radio = qobject_cast<QRadioButton*>(w);
        if (w->isVisibleTo(window.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->inherits("QScrollBar") && !(radio && radio->autoExclusive() && !radio->isChecked()))
            controls << w;
    }
    QVERIFY(!controls.isEmpty());
    QWidget* first = controls.first();
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QSet<QWidget*> visited{first};
    QStringList path;
    const auto nameOf = [](const QWidget* w) { return w->objectName() + ":" + w->metaObject()->className(); };
    bool round = false;
    for (int i = 0; i < 100 && !round; ++i) {
        QWidget* before = QApplication::focusWidget();
        press(Qt::Key_Tab);
        if (QApplication::focusWidget() == before) press(Qt::Key_Tab, Qt::ControlModifier);
        QWidget* now = QApplication::focusWidget();
        QVERIFY2(now && now != before, qPrintable("kept by " + nameOf(before)));
        path << nameOf(now);
        visited.insert(now);
        round = now == first;
    }
    QVERIFY2(round, qPrintable(path.join(" ")));
    QStringList missed;
    for (QWidget* w : controls)
        if (!visited.contains(w)) missed << nameOf(w);
    QVERIFY2(missed.isEmpty(), qPrintable("missed " + missed.join(", ") + " on the way " + path.join(" ")));
}

// A click on a cell's letter or margin puts the focus into its edit, with
// the text as it was (a click places the cursor, it selects nothing).
void KeyboardAndUndoTest::aClickAnywhereInACellEditsIt() {
    for (const char* name : {"sgbgsEdit4", "pdzlEdit2"}) {
        window->action(QString(name).startsWith("pdzl") ? "pdzl" : "sgbgs")->trigger();
        auto* edit = child<QLineEdit>(name);
        edit->setText("12");
        window->action("tjy")->trigger();  // the focus elsewhere
        window->action(QString(name).startsWith("pdzl") ? "pdzl" : "sgbgs")->trigger();
        QWidget* cell = edit->parentWidget();
        QVERIFY(QApplication::focusWidget() != edit);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(3, 3));  // on the letter
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QVERIFY2(!edit->hasSelectedText(), name);
        QCOMPARE(edit->text(), QString("12"));
    }
}

void KeyboardAndUndoTest::menusHaveAccessLettersAndTheTModes() {
    const QList<QAction*> menus = window->menuBar()->actions();
    QStringList titles;
    for (const QAction* m : menus) titles << m->text();
    QCOMPARE(titles, (QStringList{"文件(&F)", "检验(&T)", "工具(&O)", "更新(&U)", "帮助(&H)"}));
    // Every item of a menu has its own access letter.
    for (const QAction* m : menus) {
        QStringList letters;
        for (const QAction* a : m->menu()->actions()) {
            if (a->isSeparator()) continue;
            const qsizetype amp = a->text().indexOf('&');
            QVERIFY2(amp >= 0, qPrintable(a->text()));
            letters << a->text().mid(amp + 1, 1).toUpper();
        }
        QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    }
    // The tool bars keep the captions without the letters.
    QCOMPARE(window->action("hcl")->iconText(), QString("  行×列  "));
    QCOMPARE(window->action("fjy")->iconText(), QString("F检验"));
    // A t test mode from the menu opens the t test page in that mode.
    window->action("dlybtjyMenu")->trigger();
    QCOMPARE(window->funNum(), std::string("7"));
    QVERIFY(window->action("tjy")->isChecked());
    QVERIFY(child<QWidget>("tjyComboBox2")->isVisible());
    QVERIFY(!child<QWidget>("tjyEdit1")->isVisible());
}

// F9 runs the computation of the page on screen; Enter in 检验值 runs the t test.
void KeyboardAndUndoTest::computeKeyAndEnterInTheTestValue() {
    auto* pane = window->reportPane();
    window->action("sgb")->trigger();
    lineEdit(window.get(), "sgbgsEdit1")->setFocus();
    typeIntoFocus("30", Qt::Key_Return);
    typeIntoFocus("10", Qt::Key_Return);
    typeIntoFocus("8", Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "12");  // d, where the chain left the focus
    QVERIFY(pane->toPlainText().isEmpty());
    press(Qt::Key_F9);
    QVERIFY2(pane->toPlainText().contains("卡方"),
             qPrintable(pane->toPlainText() + " focus " + QApplication::focusWidget()->objectName()));
    QVERIFY(window->action("jssgbgs")->toolTip().endsWith("(F9)"));

    window->action("tjy")->trigger();
    auto* sheet = child<SampleSheetGrid>("SGrid3");
    TextGrid& g = sheet->sheetModel()->grid();
    for (int r = 2; r <= 6; ++r) g.setCell(1, r, std::to_string(r));
    sheet->sheetModel()->allCellsChanged();
    auto* value = lineEdit(window.get(), "tjyEdit1");
    value->setFocus();
    typeIntoFocus("3", Qt::Key_Return);
    QVERIFY(pane->toPlainText().contains("t"));
    const QString report = pane->toPlainText();
    QVERIFY(!report.isEmpty());
    pane->clearjg();
    sheet->setFocus();
    press(Qt::Key_F9);
    QCOMPARE(pane->toPlainText(), report);
}

void KeyboardAndUndoTest::settingsDialogKeys() {
    const auto open = [&] {
        window->action("shz")->trigger();
        auto* settings = window->findChild<tallymere::ui::SettingsWindow*>("Form7");
        settings->activateWindow();
        if (!QTest::qWaitForWindowActive(settings)) qWarning("settings window did not become active");
        QTest::qWait(20);  // its activation takes the focus to CheckBox1 first
        return QPointer<tallymere::ui::SettingsWindow>(settings);
    };
    const std::string file = folder.kfIni();
    // The spin field steps by Up and Down and by the wheel, within 0 and 10.
    QPointer<tallymere::ui::SettingsWindow> settings = open();
    QLineEdit* field = lineEdit(settings, "LabeledEdit1");
    field->setFocus();
    field->setText("9");
    press(Qt::Key_Up);
    QCOMPARE(field->text(), QString("10"));
    press(Qt::Key_Up);
    QCOMPARE(field->text(), QString("10"));
    press(Qt::Key_Down);
    QCOMPARE(field->text(), QString("9"));
    QWheelEvent wheel(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    QCOMPARE(field->text(), QString("8"));
    // Escape closes without writing.
    press(Qt::Key_Escape);
    QTRY_VERIFY(settings.isNull());
    QCOMPARE(folder.kfIni(), file);
    QVERIFY(messages->messages.isEmpty());
    // Enter saves, from wherever the focus is but the cancel button.
    settings = open();
    lineEdit(settings, "LabeledEdit2")->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QCOMPARE(messages->messages, QStringList{"保存成功"});
    QTRY_VERIFY(settings.isNull());
    QVERIFY(folder.kfIni() != file);
}

void KeyboardAndUndoTest::aboutDialogKeys() {
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        window->action("gy")->trigger();
        QPointer<tallymere::ui::AboutWindow> about = window->findChild<tallymere::ui::AboutWindow*>();
        QVERIFY(about);
        about->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QTest::qWait(20);
        QVERIFY2(about->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        press(key);
        QTRY_VERIFY(about.isNull());
    }
}

// The borders of SGrid1's header cells resize, a double click on a column
// border fits the column; the header column and row resize too.
void KeyboardAndUndoTest::rowByColumnGridResizesAndFits_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("column");  // a column width changes, else a row height
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("expected");  // pixels; -1: wider than the long text
    QTest::newRow("column 2 border dragged 30 right") << "border" << true << 2 << 110;
    QTest::newRow("column 3 border dragged 50 left") << "border" << true << 3 << 30;
    QTest::newRow("row 2 border dragged 20 down") << "border" << false << 2 << 46;
    QTest::newRow("header column edge dragged 30 right") << "border" << true << 0 << 80;
    QTest::newRow("header row edge dragged 20 down") << "border" << false << 0 << 46;
    QTest::newRow("column 1 border double-clicked") << "fit" << true << 1 << -1;
}

void KeyboardAndUndoTest::rowByColumnGridResizesAndFits() {
    QFETCH(QString, gesture);
    QFETCH(bool, column);
    QFETCH(int, section);
    QFETCH(int, expected);
    StringGrid* grid = filledRowByColumn();
    const std::string longText = "12345678901234567890";
    grid->grid().setCell(1, 2, longText);
    grid->showGrid();
    const Strips strips = stripsOf(grid);
    QVERIFY(strips.top && strips.left && strips.corner);
    // Column borders are in the header row (the top strip), row borders in
    // the header column (the left strip); the header column's own edge runs
    // down the left strip, the header row's along the top one.
    QTableView* strip = column ? (section == 0 ? strips.left : strips.top) : (section == 0 ? strips.top : strips.left);
    const QPoint border = column ? QPoint(strip->columnViewportPosition(section) + strip->columnWidth(section),
                                          section == 0 ? strip->rowViewportPosition(2) + 5 : 5)
                                 : QPoint(section == 0 ? strip->columnViewportPosition(2) + 5 : 5,
                                          strip->rowViewportPosition(section) + strip->rowHeight(section));
    if (gesture == "fit") {
        QTest::mouseDClick(strip->viewport(), Qt::LeftButton, {}, border);
        const int textWidth = grid->fontMetrics().horizontalAdvance(QString::fromStdString(longText));
        QVERIFY2(grid->columnWidth(section) > textWidth, qPrintable(QString::number(grid->columnWidth(section))));
        return;
    }
    const QPoint by =
        column ? QPoint(expected - grid->columnWidth(section), 0) : QPoint(0, expected - grid->rowHeight(section));
    drag(strip, border, border + by);
    QCOMPARE(column ? grid->columnWidth(section) : grid->rowHeight(section), expected);
    // The strips keep the cells' sizes, so the headers stay over their cells.
    QCOMPARE(column ? strips.top->columnWidth(section) : strips.left->rowHeight(section), expected);
}

// Dragging a header cell of SGrid1 moves that row's or column's data to
// where it was dropped; the header texts stay, as the computation reads the
// grid by position. The move is one undo step.
void KeyboardAndUndoTest::rowByColumnGridMovesAreUndoSteps_data() {
    QTest::addColumn<bool>("column");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("firstCells");  // of each moved line afterwards, lines 1 to 3
    QTest::addColumn<bool>("byKey");  // Ctrl+Shift and an arrow, else a drag
    QTest::newRow("column 1 to 3") << true << 1 << 3 << QStringList{"12", "13", "11"} << false;
    QTest::newRow("column 3 to 1") << true << 3 << 1 << QStringList{"13", "11", "12"} << false;
    QTest::newRow("row 1 to 2") << false << 1 << 2 << QStringList{"21", "11", "31"} << false;
    QTest::newRow("row 3 to 1") << false << 3 << 1 << QStringList{"31", "11", "21"} << false;
    QTest::newRow("column 1 right by key") << true << 1 << 2 << QStringList{"12", "11", "13"} << true;
    QTest::newRow("row 3 up by key") << false << 3 << 2 << QStringList{"11", "31", "21"} << true;
}

void KeyboardAndUndoTest::rowByColumnGridMovesAreUndoSteps() {
    QFETCH(bool, column);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, firstCells);
    QFETCH(bool, byKey);
    StringGrid* grid = filledRowByColumn();
    const TextGrid& g = grid->gridModel()->grid();
    const QStringList headers{QString::fromStdString(g.cell(1, 0)), QString::fromStdString(g.cell(0, 1))};
    const Strips strips = stripsOf(grid);
    QTableView* strip = column ? strips.top : strips.left;
    const auto middle = [&](int section) {
        return column ? QPoint(strip->columnViewportPosition(section) + strip->columnWidth(section) / 2, 10)
                      : QPoint(20, strip->rowViewportPosition(section) + strip->rowHeight(section) / 2);
    };
    doUndoRedo(
        grid, [&]() -> const TextGrid& { return g; },
        [&] {
            if (!byKey) return drag(strip, middle(from), middle(to));
            grid->setCurrentIndex(grid->model()->index(column ? 1 : from, column ? from : 1));
            const int key =
                column ? (to > from ? Qt::Key_Right : Qt::Key_Left) : (to > from ? Qt::Key_Down : Qt::Key_Up);
            press(key, Qt::ControlModifier | Qt::ShiftModifier);
        });
    for (int line = 1; line <= 3; ++line)
        QCOMPARE(QString::fromStdString(column ? g.cell(line, 1) : g.cell(1, line)), firstCells[line - 1]);
    QCOMPARE((QStringList{QString::fromStdString(g.cell(1, 0)), QString::fromStdString(g.cell(0, 1))}), headers);
}

// The report of a table whose column was dragged equals the report of the
// same table typed in the order shown.
void KeyboardAndUndoTest::aMovedColumnIsComputedWhereItIsShown() {
    const auto typeTable = [&](StringGrid* grid, const std::vector<std::vector<std::string>>& rows) {
        TextGrid& g = grid->grid();
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c)
                g.setCell(c, r, rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]);
        grid->showGrid();
    };
    window->action("hcl")->trigger();
    auto* grid = child<StringGrid>("SGrid1");
    auto* rows = lineEdit(window.get(), "hclEdit1");
    rows->setText("2");
    child<QToolButton>("qchclbutton1")->click();
    typeTable(grid, {{"10", "20", "45"}, {"30", "25", "5"}});
    const Strips strips = stripsOf(grid);
    const auto middle = [&](int c) { return QPoint(strips.top->columnViewportPosition(c) + 40, 10); };
    drag(strips.top, middle(3), middle(1));
    window->action("jshcl")->trigger();
    const QString moved = window->reportPane()->toPlainText();
    QVERIFY(!moved.isEmpty());

    child<QToolButton>("qchclbutton1")->click();
    typeTable(grid, {{"45", "10", "20"}, {"5", "30", "25"}});
    window->action("jshcl")->trigger();
    QCOMPARE(window->reportPane()->toPlainText(), moved);
}

// A totals row or column written by a computation stays last: dragging it,
// or dragging a line onto it, changes nothing and says so.
void KeyboardAndUndoTest::totalsDoNotMove() {
    StringGrid* grid = filledRowByColumn();
    window->action("jshcl")->trigger();
    const TextGrid& g = grid->gridModel()->grid();
    QCOMPARE(g.cell(4, 0), std::string("合计"));
    const QStringList computed = cellsOf(g);
    const Strips strips = stripsOf(grid);
    const auto middle = [&](int c) { return QPoint(strips.top->columnViewportPosition(c) + 40, 10); };
    drag(strips.top, middle(4), middle(1));
    drag(strips.top, middle(2), middle(4));
    QCOMPARE(cellsOf(g), computed);
    QCOMPARE(window->statusBar()->currentMessage(), QString("合计行和合计列不能移动。"));
    QCOMPARE(grid->undoStack()->count(), 0);
}

// Scrolled to its far corner, a grid still shows its header row and column:
// the strips follow the grid in one direction each.
void KeyboardAndUndoTest::headersStayInSightWhileTheGridScrolls_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("SGrid1") << "hcl";
    QTest::newRow("SGrid2") << "rrpdzl";
}

void KeyboardAndUndoTest::headersStayInSightWhileTheGridScrolls() {
    QFETCH(QString, page);
    const bool rxc = page == "hcl";
    window->action(qPrintable(page))->trigger();
    auto* grid = child<StringGrid>(rxc ? "SGrid1" : "SGrid2");
    // 40 rows and columns: far more than the page shows.
    for (const char* name :
         rxc ? std::vector<const char*>{"hclEdit1", "hclEdit2"} : std::vector<const char*>{"rrEdit1"}) {
        QLineEdit* size = lineEdit(window.get(), name);
        size->setText("39");
        size->setFocus();
        press(Qt::Key_Up);
    }
    QCOMPARE(grid->gridModel()->grid().RowCount(), 41);
    QCOMPARE(grid->gridModel()->grid().ColCount(), 41);
    grid->setFocus();
    press(Qt::Key_End, Qt::ControlModifier);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QVERIFY(grid->horizontalScrollBar()->value() > 0 && grid->verticalScrollBar()->value() > 0);
    const Strips strips = stripsOf(grid);
    QVERIFY(strips.top && strips.left && strips.corner);
    // The top strip shows row 0 over the columns now in sight, the left
    // strip column 0 beside the rows now in sight.
    const int x = grid->viewport()->width() / 2, y = grid->viewport()->height() / 2;
    QCOMPARE(strips.top->rowAt(2), 0);
    QCOMPARE(strips.top->columnAt(x), grid->columnAt(x));
    QCOMPARE(strips.left->columnAt(2), 0);
    QCOMPARE(strips.left->rowAt(y), grid->rowAt(y));
    QCOMPARE(strips.corner->indexAt({2, 2}), grid->model()->index(0, 0));
    QVERIFY(grid->columnAt(x) > 20 && grid->rowAt(y) > 20);
    // The current cell, the far corner, is in sight and not under a strip.
    const QRect current = grid->visualRect(grid->currentIndex());
    QVERIFY(current.top() >= strips.top->height() - 1 && current.left() >= strips.left->width() - 1);
}

// Undoing a format or size change gives back the checked format and the
// size edits with the cells; redoing gives back what the change left.
void KeyboardAndUndoTest::undoPutsBackTheFormatAndSizes_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("format 2") << "format 2";
    QTest::newRow("format 3 after format 2") << "format 3";
    QTest::newRow("row spinner") << "rows";
    QTest::newRow("column spinner") << "cols";
    QTest::newRow("typed size and 清除") << "clear";
    QTest::newRow("category spinner") << "categories";
}

void KeyboardAndUndoTest::undoPutsBackTheFormatAndSizes() {
    QFETCH(QString, change);
    const bool rxr = change == "categories";
    window->action(rxr ? "rrpdzl" : "hcl")->trigger();
    auto* grid = child<StringGrid>(rxr ? "SGrid2" : "SGrid1");
    const QStringList edits = rxr ? QStringList{"rrEdit1"} : QStringList{"hclEdit1", "hclEdit2"};
    const auto controls = [&] {
        QStringList out;
        for (const QString& name : edits) {
            QLineEdit* e = lineEdit(window.get(), qPrintable(name));
            out << e->text() + (e->isEnabled() ? "" : " off");
        }
        if (!rxr)
            for (const char* name : {"hclRadioButton1", "hclRadioButton2", "hclRadioButton3"})
                if (child<QAbstractButton>(name)->isChecked()) out << name;
        return out;
    };
    if (change == "format 3") child<QAbstractButton>("hclRadioButton2")->click();
    const QStringList before = controls();
    const QStringList cellsBefore = cellsOf(grid->gridModel()->grid());
    const auto step = [&](const char* name) {
        QLineEdit* e = lineEdit(window.get(), name);
        e->setFocus();
        press(Qt::Key_Up);
    };
    if (change == "format 2") child<QAbstractButton>("hclRadioButton2")->click();
    if (change == "format 3") child<QAbstractButton>("hclRadioButton3")->click();
    if (change == "rows") step("hclEdit1");
    if (change == "cols") step("hclEdit2");
    if (change == "categories") step("rrEdit1");
    if (change == "clear") {
        lineEdit(window.get(), "hclEdit1")->setText("6");
        child<QToolButton>("qchclbutton1")->click();
    }
    const QStringList after = controls();
    QVERIFY2(after != before, qPrintable(after.join(",")));
    grid->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(controls(), before);
    QCOMPARE(cellsOf(grid->gridModel()->grid()), cellsBefore);
    press(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(controls(), after);
}

// The batch window's 清空 of its input grid and a row or column dragged in
// the sample sheet: done, undone and redone by the keys.
void KeyboardAndUndoTest::batchClearAndSheetDragsAreUndoSteps_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("batch 清空") << "batch clear";
    QTest::newRow("batch paste") << "batch paste";
    QTest::newRow("sheet row dragged down") << "sheet row";
    QTest::newRow("sheet column dragged left") << "sheet column";
}

void KeyboardAndUndoTest::batchClearAndSheetDragsAreUndoSteps() {
    QFETCH(QString, edit);
    if (edit.startsWith("batch")) {
        window->action("pljs")->trigger();
        auto* batch = window->findChild<tallymere::ui::BatchWindow*>();
        QVERIFY(batch);
        batch->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == batch);
        tallymere::ui::BatchGrid* input = batch->inputGrid();
        TextGrid& g = input->grid();
        for (int r = 1; r <= 4; ++r) {
            g.setCell(2, r, std::to_string(r));
            g.setCell(3, r, std::to_string(r * 3));
        }
        input->showGrid();
        doUndoRedo(
            input, [&]() -> const TextGrid& { return input->gridModel()->grid(); },
            [&] {
                if (edit == "batch clear") return press(Qt::Key_E, Qt::ControlModifier);
                QApplication::clipboard()->setText("7\t8\t9\t10\n");
                press(Qt::Key_V, Qt::ControlModifier);
            });
        QCOMPARE(input->gridModel()->grid().cell(0, 1), std::string("1"));  // group numbers stay
        batch->close();
        return;
    }
    window->action("tjy")->trigger();
    auto* sheet = child<SampleSheetGrid>("SGrid3");
    TextGrid& g = sheet->sheetModel()->grid();
    for (int r = 2; r <= 6; ++r)
        for (int c = 1; c <= 3; ++c) g.setCell(c, r, std::to_string(r * 10 + c));
    sheet->sheetModel()->allCellsChanged();
    const bool rows = edit == "sheet row";
    QHeaderView* header = rows ? sheet->verticalHeader() : sheet->horizontalHeader();
    doUndoRedo(
        sheet, [&]() -> const TextGrid& { return sheet->cells(); },
        [&] { rows ? header->moveSection(2, 5) : header->moveSection(3, 1); });
    QCOMPARE(sheet->cells().cell(1, 5), std::string(rows ? "21" : "53"));
}

// A busy cursor shows while 检查更新 and 在线帮助 wait; no message appears
// under it, and none is left behind. (The order of wait, end of wait and
// message on every path is tested against a local server with the commands
// themselves.)
void KeyboardAndUndoTest::onlineCommandsLeaveNoBusyCursor_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("检查更新") << "jcgx";
    QTest::newRow("在线帮助") << "bzh";
}

void KeyboardAndUndoTest::onlineCommandsLeaveNoBusyCursor() {
    QFETCH(QString, command);
    struct CursorAtMessage : RecordingSink {
        void inform(QWidget* w, const QString& text) override {
            RecordingSink::inform(w, text);
            busy << (QApplication::overrideCursor() != nullptr);
        }
        QList<bool> busy;
    } sink;
    QVERIFY(!QApplication::overrideCursor());
    window->action(qPrintable(command))->trigger();  // kf.ini names no service: it cannot connect
    QTRY_COMPARE_WITH_TIMEOUT(sink.messages.size(), 1, 10000);
    QCOMPARE(sink.busy, QList<bool>{false});
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(KeyboardAndUndoTest)
#include "keyboard_and_undo_test.moc"
