// Data files of the sample data sheet through the main window: open and save
// in every format, the dialogs, refused files, a save that fails, the
// question before unsaved data is set aside, and the recovery file after a
// killed run.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"
#include "ui_test_support.hpp"

using tallymere::ui::SampleSheetGrid;
using tallymere::ui::SampleSheetPage;
using tallymere::ui::SaveChangesChoice;
using tallymere::ui::SaveFileChoice;

namespace {

// The recording sink, answering the file dialogs and the save question too.
class DialogSink : public RecordingSink {
public:
    QString askOpenFile(QWidget*, const QString&, const QString&, const QStringList&) override { return openAnswer; }
    SaveFileChoice askSaveFile(QWidget*, const QString&, const QString&, const QStringList& filters) override {
        offeredFilters = filters;
        return saveAnswer;
    }
    SaveChangesChoice askSaveChanges(QWidget*, const QString& text) override {
        messages << text;
        return changesAnswer;
    }
    QString openAnswer;
    SaveFileChoice saveAnswer;
    QStringList offeredFilters;
    SaveChangesChoice changesAnswer = SaveChangesChoice::Cancel;
};

QByteArray fileBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every kind of cell a file must keep: Chinese names, numbers, an empty cell
// inside a column, text, a quote, a comma and a line break inside cells.
const QString kBlock = "身高\t组别\t备注\r\n170\t甲\t说\"好\"\r\n\t乙\t\"a,b\"\r\n-1.5\t\t第一行\n第二行\r\n";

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
        if (window) page->removeRecovery();
        window.reset();
        messages.reset();
    }

    void roundTripInEveryFormat_data();
    void roundTripInEveryFormat();
    void menuShortcutsAndSaveAsByTheChosenType();
    void refusedFilesLeaveTheSheetAlone_data();
    void refusedFilesLeaveTheSheetAlone();
    void aFailedSaveKeepsTheOldFile();
    void exitQuestion_data();
    void exitQuestion();
    void restoreAfterAKilledRun();
    void aSecondCopyLeavesTheFirstOnesRecoveryFile();
    void aSaveOntoAFullDiskKeepsTheOldFile_data();
    void aSaveOntoAFullDiskKeepsTheOldFile();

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

QTEST_MAIN(DataFilesTest)
#include "data_files_test.moc"
