// Data files of the sample data sheet through the main window: open and save
// in every format, the dialogs, refused files, a save that fails, the
// question before unsaved data is set aside, and the recovery file after a
// killed run. Then the sheet as one document: what "unsaved" means across
// undo, computing and opening; the question before a save would lose what a
// workbook holds; a recovered sheet that keeps its file; recovery files and
// saved files on real files and links; 取消 while a file is read or written.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"
#include "ui/sheet_document.hpp"
#include "ui_test_support.hpp"

using tallymere::ui::OverwriteChoice;
using tallymere::ui::SampleSheetGrid;
using tallymere::ui::SampleSheetPage;
using tallymere::ui::SaveChangesChoice;
using tallymere::ui::SaveFileChoice;
using tallymere::ui::SheetDocument;
namespace sheetfile = tallymere::sheetfile;

namespace {

// The recording sink, answering the file dialogs and the save question too.
class DialogSink : public RecordingSink {
public:
    QString askOpenFile(QWidget*, const QString&, const QString&, const QStringList&) override { return openAnswer; }
    SaveFileChoice askSaveFile(QWidget*, const QString&, const QString& suggestedName,
                               const QStringList& filters) override {
        offeredFilters = filters;
        suggestedFile = suggestedName;
        return saveAnswer;
    }
    // The type the save dialog shows selected, as the program's own dialog chooses it.
    QString selectedFilter() const {
        const QString byName = tallymere::ui::filterForName(offeredFilters, suggestedFile);
        return byName.isEmpty() ? offeredFilters.value(0) : byName;
    }
    SaveChangesChoice askSaveChanges(QWidget*, const QString& text) override {
        messages << text;
        return changesAnswer;
    }
    OverwriteChoice askOverwrite(QWidget*, const QString& text) override {
        overwriteQuestions << text;
        return overwriteAnswer;
    }
    QString openAnswer;
    SaveFileChoice saveAnswer;
    QStringList offeredFilters;
    QString suggestedFile;
    SaveChangesChoice changesAnswer = SaveChangesChoice::Cancel;
    QStringList overwriteQuestions;
    OverwriteChoice overwriteAnswer = OverwriteChoice::Cancel;
};

QByteArray fileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every kind of cell a file must keep: Chinese names, numbers, an empty cell
// inside a column, text, a quote, a comma and a line break inside cells.
const QString kBlock = "身高\t组别\t备注\r\n170\t甲\t说\"好\"\r\n\t乙\t\"a,b\"\r\n-1.5\t\t第一行\n第二行\r\n";

void writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The permission bits of a path itself (a link is not followed).
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

bool isSymLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder of the recovery files, as the program finds it.
QString recoveryFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

// Files of a folder, hidden ones included.
QStringList entriesOf(const QString& folder, const QStringList& patterns = {}) {
    return QDir(folder).entryList(patterns, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

class DataFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setApplicationName("TallymereV2.1");
        // The recovery file goes to a folder of this test, never the user's.
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    }
    void init() {
        messages = std::make_unique<DialogSink>();
        QVERIFY(reopenWindow());
    }
    void cleanup() {
        SheetDocument::setReader({});
        SheetDocument::setWriter({});
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        if (window) page->removeRecovery();
        window.reset();
        messages.reset();
    }

    void roundTripInEveryFormat_data();
    void roundTripInEveryFormat();
    void menuShortcutsAndSaveAsByTheChosenType();
    void saveAsSelectsTheTypeOfTheOpenFile_data();
    void saveAsSelectsTheTypeOfTheOpenFile();
    void refusedFilesLeaveTheSheetAlone_data();
    void refusedFilesLeaveTheSheetAlone();
    void aFailedSaveKeepsTheOldFile();
    void exitQuestion_data();
    void exitQuestion();
    void restoreAfterAKilledRun();
    void aSecondCopyLeavesTheFirstOnesRecoveryFile();
    void aSaveOntoAFullDiskKeepsTheOldFile_data();
    void aSaveOntoAFullDiskKeepsTheOldFile();

    void undoNeverCarriesDataIntoAnotherFile();
    void computingLeavesTheDocumentClean();
    void savingOverAWorkbookThatHoldsMore_data();
    void savingOverAWorkbookThatHoldsMore();
    void aRestoredSheetKeepsItsFile();
    void unrestorableRecoveryFilesAreSetAside_data();
    void unrestorableRecoveryFilesAreSetAside();
    void recoveryFilesArePrivateAndNeverFollowLinks();
    void aDataFolderOfAnotherUserIsRefused_data();
    void aDataFolderOfAnotherUserIsRefused();
    void savedFilesKeepTheirMode_data();
    void savedFilesKeepTheirMode();
    void aSaveBeyondTheLimitsWritesNothing();
    void cancellingSlowWorkLeavesEverything_data();
    void cancellingSlowWorkLeavesEverything();
    void runningOutOfMemoryIsSaidInWords();

private:
    void startHelper(QProcess& helper, const QStringList& mode);
    void closeOwnWindow();
    // A window as the program starts; what it offered is in the messages.
    bool reopenWindow() {
        messages->messages.clear();
        SheetWindow opened = openSheetWindow(folder);
        window = std::move(opened.window);
        page = opened.page;
        sheet = opened.sheet;
        return page && sheet;
    }
    void fillSheet() {
        sheet->setCurrentCell(1, 1);
        sheet->pasteText(kBlock, true);
    }
    QString cells() const {
        QStringList rows;
        for (int r = 1; r <= 4; ++r) {
            QStringList row;
            for (int c = 1; c <= 3; ++c) row << QString::fromStdString(sheet->cells().cell(c, r));
            rows << row.join('|');
        }
        return rows.join('\n');
    }
    QString statusLine() const { return window->findChild<QLabel*>("dataFileStatus")->text(); }

    SettingsFolder folder;
    QTemporaryDir dataHome;
    QTemporaryDir files;
    std::unique_ptr<DialogSink> messages;
    std::unique_ptr<tallymere::MainWindow> window;
    SampleSheetPage* page = nullptr;
    SampleSheetGrid* sheet = nullptr;
};

void DataFilesTest::roundTripInEveryFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("firstLine");  // what another program finds in the file
    QTest::newRow("CSV, commas") << "data.csv" << ',' << QByteArray("\xEF\xBB\xBF身高,组别,备注\r\n");
    QTest::newRow("CSV, semicolons") << "data.csv" << ';' << QByteArray("\xEF\xBB\xBF身高;组别;备注\r\n");
    QTest::newRow("TSV") << "data.tsv" << '\t' << QByteArray("\xEF\xBB\xBF身高\t组别\t备注\r\n");
    QTest::newRow("xlsx") << "data.xlsx" << ',' << QByteArray("PK\x03\x04");
}

void DataFilesTest::roundTripInEveryFormat() {
    QFETCH(QString, name);
    QFETCH(char, separator);
    QFETCH(QByteArray, firstLine);
    fillSheet();
    const QString expected = cells();
    QVERIFY(page->isModified());
    QVERIFY(statusLine().endsWith("（未保存）"));

    const QString file = files.filePath(name);
    QVERIFY(page->saveDataFile(file, separator));
    QVERIFY(fileBytes(file).startsWith(firstLine));
    QVERIFY(!page->isModified());
    QCOMPARE(statusLine(), name);

    window->action("qcgrid3")->trigger();
    QVERIFY(page->isModified());
    messages->changesAnswer = SaveChangesChoice::Discard;
    messages->openAnswer = file;
    window->action("openData")->trigger();
    QCOMPARE(cells(), expected);
    QCOMPARE(page->dataFile(), file);
    QVERIFY(!page->isModified());
    QCOMPARE(window->recentDataFiles().value(0), file);
    QVERIFY(QString::fromStdString(folder.kfIni()).contains(name));
    QCOMPARE(sheet->currentCol(), 1);
    QCOMPARE(sheet->currentRow(), 2);
}

void DataFilesTest::menuShortcutsAndSaveAsByTheChosenType() {
    QCOMPARE(window->action("openData")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(window->action("saveData")->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(window->action("saveDataAs")->shortcut(), QKeySequence("Ctrl+Shift+S"));
    fillSheet();
    // Ctrl+S on a sheet without a file asks where; the type chosen decides
    // the separator and, for a name without one, the suffix.
    messages->saveAnswer = {files.filePath("semi"), "CSV文件，分号分隔 (*.csv)"};
    window->action("saveData")->trigger();
    QCOMPARE(messages->offeredFilters, (QStringList{"CSV文件，逗号分隔 (*.csv)", "CSV文件，分号分隔 (*.csv)",
                                                    "TSV文件，TAB分隔 (*.tsv *.txt)", "Excel工作簿 (*.xlsx)"}));
    const QString file = files.filePath("semi.csv");
    QVERIFY(fileBytes(file).contains("身高;组别;备注"));
    // Saving again keeps the file and its separator, without a dialog.
    messages->saveAnswer = {};
    sheet->setCurrentCell(2, 2);
    sheet->pasteText("乙2", false);
    window->action("saveData")->trigger();
    QVERIFY(fileBytes(file).contains("170;乙2;"));
}

void DataFilesTest::saveAsSelectsTheTypeOfTheOpenFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QByteArray>("written");  // the first line of the file saved as that type
    QTest::newRow("semicolons") << "semi.csv" << QByteArray("身高;组别\r\n170;甲\r\n") << "CSV文件，分号分隔 (*.csv)"
                                << QByteArray("\xEF\xBB\xBF身高;组别\r\n");
    QTest::newRow("commas") << "comma.csv" << QByteArray("身高,组别\r\n170,甲\r\n") << "CSV文件，逗号分隔 (*.csv)"
                            << QByteArray("\xEF\xBB\xBF身高,组别\r\n");
    QTest::newRow("tabs") << "tabs.txt" << QByteArray("身高\t组别\r\n170\t甲\r\n") << "TSV文件，TAB分隔 (*.tsv *.txt)"
                          << QByteArray("\xEF\xBB\xBF身高\t组别\r\n");
}

// 数据另存为 on an open file selects that file's own type, separator and
// all, and the copy saved under that type keeps it.
void DataFilesTest::saveAsSelectsTheTypeOfTheOpenFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, selected);
    QFETCH(QByteArray, written);
    const QString file = files.filePath(name);
    writeFile(file, bytes);
    QVERIFY(page->openDataFile(file));
    const QString copy = files.filePath("copy." + QFileInfo(name).suffix());
    messages->saveAnswer = {copy, selected};
    window->action("saveDataAs")->trigger();
    QCOMPARE(messages->suggestedFile, file);
    QCOMPARE(messages->selectedFilter(), selected);
    QCOMPARE(messages->offeredFilters.size(), 4);  // every type still offered
    QVERIFY2(fileBytes(copy).startsWith(written), fileBytes(copy).constData());
    QCOMPARE(page->dataFile(), copy);
}

void DataFilesTest::refusedFilesLeaveTheSheetAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QByteArray random;
    for (int i = 0; i < 2000; ++i) random.append(static_cast<char>((i * 131 + 7) % 256));
    QTest::newRow("random bytes named .xlsx") << "random.xlsx" << random << "不是有效的Excel工作簿";
    // One row beyond the sheet's million cells, as a paste of it would be.
    QTest::newRow("beyond the sheet's limit")
        << "big.csv" << QByteArray("1\n").repeated(1'000'001)
        << "文件超过1000000个单元格（行数×最长一行的格数），无法打开。请把数据分成几个较小的文件。";
}

void DataFilesTest::refusedFilesLeaveTheSheetAlone() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    fillSheet();
    const QString expected = cells();
    QFile f(files.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(!page->openDataFile(f.fileName()));
    QVERIFY(messages->messages.last().startsWith("无法打开数据文件："));
    QVERIFY2(messages->messages.last().contains(why), qPrintable(messages->messages.last()));
    QCOMPARE(cells(), expected);
    QVERIFY(page->isModified());
    QVERIFY(page->dataFile().isEmpty());
}

void DataFilesTest::aFailedSaveKeepsTheOldFile() {
    fillSheet();
    QTemporaryDir own;
    const QString file = own.filePath("kept.csv");
    QVERIFY(page->saveDataFile(file, ','));
    const QByteArray old = fileBytes(file);
    sheet->setCurrentCell(1, 2);
    sheet->pasteText("999", false);
    QVERIFY(::chmod(QFile::encodeName(own.path()).constData(), 0555) == 0);
    {
        AsOrdinaryUser ordinary;
        QVERIFY(!page->saveDataFile(file, ','));
    }
    ::chmod(QFile::encodeName(own.path()).constData(), 0755);
    QVERIFY(messages->messages.last().startsWith("无法保存数据："));
    QVERIFY(messages->messages.last().contains("没有写入该文件或文件夹的权限"));
    QCOMPARE(fileBytes(file), old);
    QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{"kept.csv"});  // no temporary file left
    QVERIFY(page->isModified());
}

void DataFilesTest::exitQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("保存") << int(SaveChangesChoice::Save) << true << true;
    QTest::newRow("不保存") << int(SaveChangesChoice::Discard) << true << false;
    QTest::newRow("取消") << int(SaveChangesChoice::Cancel) << false << false;
}

void DataFilesTest::exitQuestion() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    // Without changes, closing asks nothing.
    const QString file = files.filePath("exit.csv");
    QVERIFY(page->saveDataFile(file, ','));
    const QByteArray empty = fileBytes(file);
    fillSheet();
    page->writeRecovery();
    QVERIFY(QFile::exists(SampleSheetPage::recoveryFile()));
    messages->changesAnswer = SaveChangesChoice(answer);
    messages->messages.clear();
    QCOMPARE(window->close(), closes);
    QCOMPARE(messages->messages, QStringList{"“exit.csv”中有未保存的数据，是否先保存？"});
    QCOMPARE(fileBytes(file) != empty, saved);
    QCOMPARE(window->isVisible(), !closes);
    // A normal exit leaves no recovery file; a cancelled one keeps it.
    QCOMPARE(QFile::exists(SampleSheetPage::recoveryFile()), !closes);
}

// The helper program in one of its modes (see its file), on this test's kf.ini.
void DataFilesTest::startHelper(QProcess& helper, const QStringList& mode) {
    helper.start(TALLYMERE_DATA_FILES_HELPER, QStringList{QString::fromStdString(folder.path().string())} + mode);
}

// The window of this test ends as at a normal exit, leaving the recovery
// files to the copies of the program that the test runs.
void DataFilesTest::closeOwnWindow() {
    page->removeRecovery();
    window.reset();
}

// The restored sheet of the helper's run.
const QString kHelperCells = "身高|体重|\n170|65.5|\n有,逗号||\n||";

void DataFilesTest::restoreAfterAKilledRun() {
    closeOwnWindow();
    QProcess helper;
    startHelper(helper, {"killed"});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    QVERIFY(reopenWindow());
    QCOMPARE(messages->messages.value(0), QString("上次程序没有正常退出，数据表中有未保存的数据。是否恢复这些数据？"));
    QCOMPARE(window->funNum(), std::string("7"));
    QCOMPARE(cells(), kHelperCells);
    QVERIFY(page->isModified());
    QVERIFY(page->dataFile().isEmpty());
    const QString restored = SampleSheetPage::recoveryFile();
    QVERIFY(QFile::exists(restored));
    messages->changesAnswer = SaveChangesChoice::Discard;
    QVERIFY(window->close());
    QVERIFY(!QFile::exists(restored));
}

// A copy that is still running keeps its recovery file: a second copy
// neither offers it nor writes over it nor removes it at its exit; once the
// first copy is killed, the next start offers it.
void DataFilesTest::aSecondCopyLeavesTheFirstOnesRecoveryFile() {
    closeOwnWindow();
    QProcess first;
    startHelper(first, {"hold"});
    QVERIFY(first.waitForReadyRead(60000));
    QCOMPARE(first.readAllStandardOutput(), QByteArray("ready\n"));
    const QStringList left =
        QDir(QFileInfo(SampleSheetPage::recoveryFile()).absolutePath()).entryList({"sheet-recovery*.csv"}, QDir::Files);
    QCOMPARE(left.size(), 1);
    const QString firstFile = QFileInfo(SampleSheetPage::recoveryFile()).absoluteDir().filePath(left[0]);
    const QByteArray firstBytes = fileBytes(firstFile);

    QVERIFY(reopenWindow());
    QVERIFY(messages->messages.isEmpty());  // nothing offered
    QVERIFY(SampleSheetPage::recoveryFile() != firstFile);
    fillSheet();
    page->writeRecovery();
    QVERIFY(QFile::exists(SampleSheetPage::recoveryFile()));
    messages->changesAnswer = SaveChangesChoice::Discard;
    QVERIFY(window->close());
    QCOMPARE(fileBytes(firstFile), firstBytes);
    window.reset();

    first.kill();  // SIGKILL: its lock stays behind, held by no process
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(reopenWindow());
    QCOMPARE(messages->messages.value(0), QString("上次程序没有正常退出，数据表中有未保存的数据。是否恢复这些数据？"));
    QCOMPARE(cells(), kHelperCells);
    QCOMPARE(SampleSheetPage::recoveryFile(), firstFile);
}

// A full disk, made real without root: the helper's writes are limited to
// 4 KB (a write past that fails as on a full disk). The old file stays as it
// was, no temporary file is left, and the message says why.
void DataFilesTest::aSaveOntoAFullDiskKeepsTheOldFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    QTest::newRow("CSV") << "full.csv"
                         << "文件超出了系统允许的大小。";
    QTest::newRow("xlsx") << "full.xlsx"
                          << "无法写入Excel工作簿：文件超出了系统允许的大小。";
}

void DataFilesTest::aSaveOntoAFullDiskKeepsTheOldFile() {
    QFETCH(QString, name);
    QFETCH(QString, why);
    QTemporaryDir own;
    const QString file = own.filePath(name);
    fillSheet();
    QVERIFY(page->saveDataFile(file, ','));
    const QByteArray old = fileBytes(file);
    QProcess helper;
    startHelper(helper, {"full-disk", file});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    const QString shown = QString::fromUtf8(helper.readAllStandardOutput());
    QCOMPARE(helper.exitCode(), 0);
    QVERIFY2(shown.startsWith("无法保存数据：" + QDir::toNativeSeparators(file)), qPrintable(shown));
    QVERIFY2(shown.contains(why), qPrintable(shown));
    QCOMPARE(fileBytes(file), old);
    QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{name});  // no temporary file left
}

// ---- the sheet as one document ------------------------------------------------

// Open A, open B, Ctrl+Z, Ctrl+S: opening starts a new undo history, so the
// undo takes nothing back, the sheet still holds B, and the save writes B's
// own data into B. An edit is "unsaved" until undone back to what was opened.
void DataFilesTest::undoNeverCarriesDataIntoAnotherFile() {
    QTemporaryDir own;
    const QString a = own.filePath("A.csv"), b = own.filePath("B.csv");
    sheet->setCurrentCell(1, 1);
    sheet->pasteText("甲\r\n1\r\n2\r\n", true);
    QVERIFY(page->saveDataFile(a, ','));
    sheet->setCurrentCell(1, 1);
    sheet->pasteText("乙\r\n7\r\n8\r\n", true);
    QVERIFY(page->saveDataFile(b, ','));
    const QByteArray aBytes = fileBytes(a), bBytes = fileBytes(b);

    QVERIFY(page->openDataFile(a));
    QVERIFY(page->openDataFile(b));
    QAction* undo = window->findChild<QAction*>("SGrid3Undo");
    QVERIFY(undo);
    QVERIFY(!undo->isEnabled());
    undo->trigger();
    QCOMPARE(sheet->cells().cell(1, 1), std::string("乙"));
    QCOMPARE(statusLine(), QString("B.csv"));
    window->action("saveData")->trigger();
    QCOMPARE(fileBytes(a), aBytes);
    QCOMPARE(fileBytes(b), bBytes);

    sheet->setCurrentCell(1, 2);
    sheet->pasteText("5", false);
    QVERIFY(page->isModified());
    QCOMPARE(statusLine(), QString("B.csv（未保存）"));
    undo->trigger();
    QVERIFY(!page->isModified());
    QCOMPARE(statusLine(), QString("B.csv"));
    messages->messages.clear();
    QVERIFY(window->close());  // nothing to ask
    QVERIFY(messages->messages.isEmpty());
}

// F9 writes no step: the file stays saved and exit asks nothing. Opening
// another file clears the report of the old data.
void DataFilesTest::computingLeavesTheDocumentClean() {
    QTemporaryDir own;
    sheet->setCurrentCell(1, 1);
    sheet->pasteText("身高\r\n170\r\n165\r\n180\r\n", true);
    QVERIFY(page->saveDataFile(own.filePath("other.csv"), ','));
    QVERIFY(page->saveDataFile(own.filePath("f.csv"), ','));
    lineEdit(window.get(), "tjyEdit1")->setText("170");
    auto* pane = window->findChild<tallymere::ui::ReportPane*>();
    QVERIFY(pane);
    sheet->setFocus();
    QTest::keyClick(sheet, Qt::Key_F9);
    QVERIFY(!pane->report().empty());  // it computed
    QVERIFY(!page->isModified());
    QCOMPARE(statusLine(), QString("f.csv"));

    QVERIFY(page->openDataFile(own.filePath("other.csv")));
    QVERIFY(pane->report().empty());
    messages->messages.clear();
    QVERIFY(window->close());
    QVERIFY(messages->messages.isEmpty());
}

// A workbook made by openpyxl (tools/workbooks/make_three_sheets.py): the
// sheet 数据 (with a formula column), 说明 and 汇总. Saving the sheet over it
// would leave only the data, so Ctrl+S asks first, through the real reader.
void DataFilesTest::savingOverAWorkbookThatHoldsMore_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("originalKept");
    QTest::addColumn<QString>("documentAfter");  // the status line after the answer
    QTest::newRow("另存为…") << int(OverwriteChoice::SaveAs) << true << "copy.xlsx";
    QTest::newRow("仍然保存") << int(OverwriteChoice::SaveAnyway) << false << "mixed.xlsx";
    QTest::newRow("取消") << int(OverwriteChoice::Cancel) << true << "mixed.xlsx，工作表“数据”（未保存）";
}

void DataFilesTest::savingOverAWorkbookThatHoldsMore() {
    QFETCH(int, answer);
    QFETCH(bool, originalKept);
    QFETCH(QString, documentAfter);
    QTemporaryDir own;
    const QString file = own.filePath("mixed.xlsx");
    QVERIFY(QFile::copy(TALLYMERE_TEST_DATA "/three_sheets.xlsx", file));
    const QByteArray original = fileBytes(file);
    QVERIFY(page->openDataFile(file));
    QCOMPARE(cells(), QString("身高|体重|差\n170|65.5|104.5\n162|58|104\n181|77.25|103.75"));
    QCOMPARE(statusLine(), QString("mixed.xlsx，工作表“数据”"));
    sheet->setCurrentCell(1, 2);
    sheet->pasteText("171", false);

    messages->overwriteAnswer = OverwriteChoice(answer);
    messages->saveAnswer = {own.filePath("copy.xlsx"), "Excel工作簿 (*.xlsx)"};
    window->action("saveData")->trigger();
    QCOMPARE(messages->overwriteQuestions,
             QStringList{"「mixed.xlsx」中还有工作表“说明”“汇总”和公式，保存后只剩数据。"});
    QCOMPARE(fileBytes(file) == original, originalKept);
    QCOMPARE(statusLine(), documentAfter);
    QCOMPARE(QFile::exists(own.filePath("copy.xlsx")), answer == int(OverwriteChoice::SaveAs));
    if (!originalKept) {  // what was written is the sheet, and asks nothing more
        QVERIFY(page->openDataFile(file));
        QCOMPARE(cells(), QString("身高|体重|差\n171|65.5|104.5\n162|58|104\n181|77.25|103.75"));
    }
}

// After a crash the sheet comes back as unsaved changes of the file it came
// from; Ctrl+S asks before writing the recovered data over that file.
void DataFilesTest::aRestoredSheetKeepsItsFile() {
    closeOwnWindow();
    QTemporaryDir own;
    const QString file = own.filePath("来源.csv");
    QProcess helper;
    startHelper(helper, {"killed-with-file", file});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    const QByteArray saved = fileBytes(file);
    QVERIFY(!saved.isEmpty());

    QVERIFY(reopenWindow());
    QCOMPARE(cells(), QString("身高|体重|\n170|66|\n有,逗号||\n||"));
    QCOMPARE(page->dataFile(), file);
    QCOMPARE(statusLine(), QString("来源.csv（未保存）"));
    const QString question = "数据表中是从恢复文件找回的数据。保存会用这些数据替换「来源.csv」现在的内容。";
    messages->overwriteAnswer = OverwriteChoice::Cancel;
    window->action("saveData")->trigger();
    QCOMPARE(messages->overwriteQuestions, QStringList{question});
    QCOMPARE(fileBytes(file), saved);
    QVERIFY(page->isModified());

    messages->overwriteAnswer = OverwriteChoice::SaveAnyway;
    window->action("saveData")->trigger();
    QVERIFY(fileBytes(file).contains("170,66"));
    QVERIFY(!page->isModified());
    QCOMPARE(statusLine(), QString("来源.csv"));
    QVERIFY(!QFile::exists(SampleSheetPage::recoveryFile()));
}

// A recovery file that cannot be restored is renamed, never read through a
// link, and never written over by the next recovery file.
void DataFilesTest::unrestorableRecoveryFilesAreSetAside_data() {
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("why");
    QTest::newRow("bytes no text file holds") << false << "";
    QTest::newRow("a symbolic link to another file") << true << "恢复文件是一个符号链接，程序没有读取它。";
}

void DataFilesTest::unrestorableRecoveryFilesAreSetAside() {
    QFETCH(bool, link);
    QFETCH(QString, why);
    closeOwnWindow();
    QTemporaryDir outside;
    const QString target = outside.filePath("secret.csv");
    const QByteArray bytes = link ? QByteArray("秘密\r\n1\r\n") : QByteArray("a,b\r\n1\0,2\r\n", 11);
    writeFile(target, bytes);
    const QString slot = QDir(recoveryFolder()).filePath("sheet-recovery.csv");
    QVERIFY(QDir().mkpath(recoveryFolder()));
    QVERIFY(link ? QFile::link(target, slot) : QFile::copy(target, slot));

    QVERIFY(reopenWindow());
    QCOMPARE(messages->messages.size(), 2);  // the offer, then why it failed
    const QStringList aside = entriesOf(recoveryFolder(), {"unrestored-sheet-*.csv"});
    QCOMPARE(aside.size(), 1);
    const QString asidePath = QDir(recoveryFolder()).filePath(aside[0]);
    const QString shown = messages->messages[1];
    QVERIFY2(shown.startsWith("无法恢复数据："), qPrintable(shown));
    QVERIFY2(shown.contains(why), qPrintable(shown));
    QVERIFY2(shown.endsWith("恢复文件已另存为：" + QDir::toNativeSeparators(asidePath)), qPrintable(shown));
    QCOMPARE(isSymLink(asidePath), link);
    QCOMPARE(fileBytes(asidePath), bytes);
    QCOMPARE(sheet->cells().cell(1, 1), std::string());  // nothing read in

    fillSheet();
    page->writeRecovery();
    QVERIFY(QFile::exists(SampleSheetPage::recoveryFile()));
    QCOMPARE(fileBytes(asidePath), bytes);
    QCOMPARE(fileBytes(target), bytes);
    QVERIFY(QFile::remove(asidePath));
}

// Recovery files hold patients' data: 0600 in a 0700 folder, written through
// a private temporary file and a rename, so that a link in their place is
// replaced and never followed, existing target or not.
void DataFilesTest::recoveryFilesArePrivateAndNeverFollowLinks() {
    closeOwnWindow();
    QVERIFY(QDir().mkpath(recoveryFolder()));
    QVERIFY(::chmod(QFile::encodeName(recoveryFolder()).constData(), 0755) == 0);
    QVERIFY(reopenWindow());
    fillSheet();
    page->writeRecovery();
    const QString file = SampleSheetPage::recoveryFile();
    QCOMPARE(modeOf(recoveryFolder()), mode_t(0700));
    QCOMPARE(modeOf(file), mode_t(0600));

    QTemporaryDir outside;
    const QString existing = outside.filePath("elsewhere.csv"), dangling = outside.filePath("new.csv");
    writeFile(existing, "keep");
    for (const QString& target : {existing, dangling}) {
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(target, file));
        page->writeRecovery();
        QVERIFY(!isSymLink(file));
        QCOMPARE(modeOf(file), mode_t(0600));
        QVERIFY(fileBytes(file).contains("身高,组别,备注"));
    }
    QCOMPARE(fileBytes(existing), QByteArray("keep"));
    QVERIFY(!QFile::exists(dangling));
    QCOMPARE(entriesOf(recoveryFolder(), {".sheet-recovery-*"}), QStringList());  // no temporary file left
}

// A data folder that belongs to another user (or is a link to one) is not
// used: a message says so and the program goes on without a recovery file.
void DataFilesTest::aDataFolderOfAnotherUserIsRefused_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("the folder itself") << false;
    QTest::newRow("a link to another user's folder") << true;
}

void DataFilesTest::aDataFolderOfAnotherUserIsRefused() {
    QFETCH(bool, throughLink);
    closeOwnWindow();
    QTemporaryDir home, elsewhere;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString dataFolder = recoveryFolder();
    const QString owned = throughLink ? elsewhere.filePath("theirs") : dataFolder;
    QVERIFY(QDir().mkpath(owned));
    if (throughLink) QVERIFY(QFile::link(owned, dataFolder));
    const uid_t nobody = 65534;
    QVERIFY(::chown(QFile::encodeName(owned).constData(), nobody, nobody) == 0);  // the tests run as root

    QVERIFY(reopenWindow());
    QCOMPARE(messages->messages.value(0),
             "数据文件夹“" + QDir::toNativeSeparators(dataFolder) +
                 "”不属于当前用户，程序不在其中保存恢复文件。本次运行中数据表的内容不会自动保存，请及时保存数据。");
    QVERIFY(SampleSheetPage::recoveryFile().isEmpty());
    fillSheet();
    page->writeRecovery();  // goes on without one
    QCOMPARE(entriesOf(owned), QStringList());
    QVERIFY(page->isModified());
}

// A saved data file keeps the mode of the file it replaces; a new one gets
// what the umask gives (as editors do).
void DataFilesTest::savedFilesKeepTheirMode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("before");  // -1: no file yet
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("after");
    QTest::newRow("CSV replacing a 0640 file") << "kept.csv" << 0640 << 022 << 0640;
    QTest::newRow("xlsx replacing a 0600 file") << "kept.xlsx" << 0600 << 022 << 0600;
    QTest::newRow("new file, umask 022") << "new.csv" << -1 << 022 << 0644;
    QTest::newRow("new file, umask 027") << "new.csv" << -1 << 027 << 0640;
}

void DataFilesTest::savedFilesKeepTheirMode() {
    QFETCH(QString, name);
    QFETCH(int, before);
    QFETCH(int, mask);
    QFETCH(int, after);
    QTemporaryDir own;
    const QString file = own.filePath(name);
    if (before >= 0) {
        writeFile(file, "old");
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(before)) == 0);
    }
    fillSheet();
    const mode_t previous = ::umask(mode_t(mask));
    const bool saved = page->saveDataFile(file, ',');
    ::umask(previous);
    QVERIFY(saved);
    QCOMPARE(modeOf(file), mode_t(after));
}

// What is saved must open again: a sheet beyond a data file's million cells
// is refused before the old file or a temporary one is touched.
void DataFilesTest::aSaveBeyondTheLimitsWritesNothing() {
    QTemporaryDir own;
    const QString file = own.filePath("big.csv");
    fillSheet();
    QVERIFY(page->saveDataFile(file, ','));
    const QByteArray old = fileBytes(file);
    // 10,002 rows (the name row included) × 100 columns = 1,000,200 cells.
    sheet->setCurrentCell(1, 2);
    sheet->pasteText(QString("1\r\n").repeated(10001), true);
    sheet->setCurrentCell(100, 1);
    sheet->pasteText("末列", false);
    QVERIFY(!page->saveDataFile(file, ','));
    QVERIFY2(messages->messages.last().contains("1000000个单元格"), qPrintable(messages->messages.last()));
    QCOMPARE(fileBytes(file), old);
    QCOMPARE(entriesOf(own.path()), QStringList{"big.csv"});
    QVERIFY(page->isModified());
}

// A read or a write that does not end by itself: after half a second the
// progress dialog shows; its 取消 (or Esc in the window, where the focus stays
// when the window manager does not move it to the dialog) stops the work and
// leaves the sheet, its unsaved state, its file and the file's bytes as they
// were, with no file left beside it and no message.
void DataFilesTest::cancellingSlowWorkLeavesEverything_data() {
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("escape");
    QTest::newRow("open, 取消 clicked") << false << false;
    QTest::newRow("open, Esc in the window") << false << true;
    QTest::newRow("save, 取消 clicked") << true << false;
    QTest::newRow("save, Esc in the window") << true << true;
}

void DataFilesTest::cancellingSlowWorkLeavesEverything() {
    QFETCH(bool, saving);
    QFETCH(bool, escape);
    const QString file = files.filePath("slow.csv");
    fillSheet();
    QByteArray old;
    if (saving) {
        QVERIFY(page->saveDataFile(file, ','));
        old = fileBytes(file);
        sheet->setCurrentCell(1, 2);
        QTest::keyClicks(sheet, "9");
        QTest::keyClick(sheet, Qt::Key_Return);
    }
    const QString before = cells(), status = statusLine(), dataFile = page->dataFile();
    QVERIFY(page->isModified());
    std::atomic<bool> workStopped{false};
    const auto waitForStop = [&workStopped](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        workStopped = true;
    };
    // The reader says how far it has come; the writer says nothing.
    SheetDocument::setReader([&](const std::filesystem::path&, std::stop_token stop, sheetfile::Progress* progress) {
        *progress = 400;
        waitForStop(stop);
        return sheetfile::DataFileContents{};
    });
    SheetDocument::setWriter(
        [&](const sheetfile::TableView&, sheetfile::FileKind, char, std::stop_token stop, sheetfile::Progress*) {
            waitForStop(stop);
            return std::string("written after 取消");
        });
    bool cancelled = false, escapeIgnored = false;
    int ticksSinceEscape = 0, ticksShown = 0;
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QProgressDialog*>("dataFileProgress");
        if (!dialog || !dialog->isVisible()) return;
        // An Esc that did nothing must not leave the test waiting for ever.
        if (cancelled && escape && ++ticksSinceEscape == 500) {
            escapeIgnored = true;
            dialog->findChild<QPushButton*>()->click();
        }
        if (cancelled) return;
        QCOMPARE(dialog->labelText(), QString(saving ? "正在保存“slow.csv”…" : "正在打开“slow.csv”…"));
        // A bar that moves to and fro has no maximum; a read's bar shows 40 %.
        auto* bar = dialog->findChild<QProgressBar*>();
        QVERIFY(bar);
        const int shown = saving ? 0 : 400;
        if (bar->value() != shown && ++ticksShown < 250) return;
        QCOMPARE(bar->maximum(), saving ? 0 : 1000);
        QCOMPARE(bar->value(), shown);
        auto* button = dialog->findChild<QPushButton*>();
        QVERIFY(button);
        QCOMPARE(button->text(), QString("取消"));
        cancelled = true;
        if (escape) {
            sheet->setFocus();
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    clicker.start(20);
    QVERIFY(!(saving ? page->saveDataFile(file, ',') : page->openDataFile(file)));
    clicker.stop();
    QVERIFY(cancelled);
    QVERIFY(!escapeIgnored);
    QTRY_VERIFY(workStopped);
    QCOMPARE(cells(), before);
    QVERIFY(page->isModified());
    QCOMPARE(page->dataFile(), dataFile);
    QCOMPARE(statusLine(), status);
    QVERIFY(messages->messages.isEmpty());
    if (saving) {
        QCOMPARE(fileBytes(file), old);
        QCOMPARE(entriesOf(files.path(), {"slow.csv*", ".slow.csv*"}), QStringList{"slow.csv"});
    }
}

// Memory that runs out while a file is read is said in words, never as the
// text of the exception.
void DataFilesTest::runningOutOfMemoryIsSaidInWords() {
    SheetDocument::setReader([](const std::filesystem::path&, std::stop_token,
                                sheetfile::Progress*) -> sheetfile::DataFileContents { throw std::bad_alloc(); });
    const QString file = files.filePath("huge.xlsx");
    QVERIFY(!page->openDataFile(file));
    QCOMPARE(messages->messages,
             QStringList{"无法打开数据文件：" + QDir::toNativeSeparators(file) + "\n内存不足，无法打开该文件。"});
}

QTEST_MAIN(DataFilesTest)
#include "data_files_test.moc"
