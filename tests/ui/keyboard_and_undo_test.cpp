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
#include <QSet>
#include <functional>
#include <map>

#include "ui/about_window.hpp"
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
    void menusHaveAccessLettersAndTheTModes();
    void computeKeyAndEnterInTheTestValue();
    void settingsDialogKeys();
    void aboutDialogKeys();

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
    for (const char* edit : {"type", "paste", "paste growing rows", "cut", "delete", "empty", "clear button"})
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

QTEST_MAIN(KeyboardAndUndoTest)
#include "keyboard_and_undo_test.moc"
