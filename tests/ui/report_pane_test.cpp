// The report pane: what it shows, what its copy commands put on the
// clipboard, and the report saved as HTML or PDF and printed.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "base/numbers.hpp"
#include "report/document.hpp"
#include "stats/fourfold.hpp"
#include "ui/report_pane.hpp"
#include "ui_test_support.hpp"

using tallymere::ui::ReportPane;
namespace fs = std::filesystem;

namespace {

const QString kHtmlFilter = "网页文件 (*.html *.htm)";
const QString kPdfFilter = "PDF文件 (*.pdf)";

// Records messages and answers the save and print dialogs as a user would.
class DialogAnswers : public RecordingSink {
public:
    tallymere::ui::SaveFileChoice askSaveFile(QWidget*, const QString& title, const QString& suggestedName,
                                              const QStringList& filters) override {
        asked << title;
        suggested = suggestedName;
        offered = filters;
        return save;
    }
    bool hasPrinter() override { return printer; }
    // The user picks the system's "print to file (PDF)" in the print dialog.
    bool askPrint(QWidget*, QPrinter& p) override {
        asked << "print dialog";
        if (printTo.isEmpty()) return false;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(printTo);
        return true;
    }
    tallymere::ui::SaveFileChoice save;  // what the save dialog answers; no name is a cancel
    bool printer = false;  // whether the system has a printer
    QString printTo;  // where the print dialog prints to; empty is a cancel
    QStringList asked;  // the dialogs shown, by title
    QStringList offered;  // the file types the last save dialog offered
    QString suggested;  // the file the last save dialog started with
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of a PDF file as poppler's pdftotext reads it (with "-bbox",
// every word with its box, in points).
QString pdfText(const QString& path, const QString& mode = "-layout") {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {mode, path, "-"});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        qWarning("pdftotext (Debian's poppler-utils) failed on %s: %s", qPrintable(path),
                 qPrintable(pdftotext.errorString() + pdftotext.readAllStandardError()));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The numbers and words of the worked example 30 10 8 12 that a PDF of its
// report must hold.
void expectWorkedExamplePdf(const QString& path) {
    QVERIFY2(fileBytes(path).startsWith("%PDF-"), qPrintable(path));
    const QString text = pdfText(path);
    for (const char* shown : {"7.033", "0.0179", "0.0113", "1.431-14.15", "卡方检验(校正)"})
        QVERIFY2(text.contains(QString::fromUtf8(shown)), qPrintable(QString::fromUtf8(shown) + " not in:\n" + text));
    // Readable on paper: the pane's 15-pixel type is about 11 points, not a
    // speck drawn at the printer's resolution.
    const QRegularExpressionMatch word =
        QRegularExpression(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">7\.033<)re")
            .match(pdfText(path, "-bbox"));
    QVERIFY(word.hasMatch());
    const double height = word.captured(2).toDouble() - word.captured(1).toDouble();
    QVERIFY2(height > 9 && height < 20, qPrintable(QString::number(height)));
}

// Files may grow to `bytes` only while it lives, as on a nearly full disk: a
// write beyond that takes what fits and then fails (EFBIG; the signal that
// comes with it is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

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
    void menuOffersSaveAndPrintAfterTheCopies();
    void saveWritesTheFileTypeOfTheName_data();
    void saveWritesTheFileTypeOfTheName();
    void saveReplacesAnExistingFile();
    void nothingToSaveOrPrint();
    void theNextSaveStartsWhereTheLastWent();
    void cancelledDialogsWriteNothing();
    void aFailedSaveSaysWhyAndLeavesNoFile_data();
    void aFailedSaveSaysWhyAndLeavesNoFile();
    void aFolderThatTakesNoFilesIsNotCalledMissing();
    void printsThroughThePrintDialog();
    void withoutAPrinterPrintsToAPdfFile();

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
    tallymere::report::ReportBuilder withoutTable;
    withoutTable << tallymere::report::tightLine("Fisher‘s不适合样本量大的计算");
    pane->setjg(std::move(withoutTable).finish());
    trigger("MenuItem37");
    QCOMPARE(clipboard(), QString("Fisher‘s不适合样本量大的计算"));
    pane->clearjg();
    trigger("MenuItem37");
    QCOMPARE(clipboard(), QString());
}

void ReportPaneTest::menuOffersSaveAndPrintAfterTheCopies() {
    QStringList items;
    for (const QAction* a : pane->popupMenu()->actions())
        items << (a->isSeparator() ? QString("-") : a->objectName() + " " + a->text());
    QCOMPARE(items, (QStringList{"MenuItem16 全选", "-", "MenuItem36 复制", "-", "MenuItem20 全部复制表格",
                                 "MenuItem37 全部复制文本", "-", "MenuItem38 保存报告…", "MenuItem39 打印…"}));
}

void ReportPaneTest::saveWritesTheFileTypeOfTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");  // the file type selected in the dialog
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("pdf");
    QTest::newRow("html") << "report.html" << kHtmlFilter << "report.html" << false;
    QTest::newRow("the suffix wins over the type: htm") << "report.HTM" << kPdfFilter << "report.HTM" << false;
    QTest::newRow("the suffix wins over the type: pdf") << "report.pdf" << kHtmlFilter << "report.pdf" << true;
    QTest::newRow("no suffix, PDF chosen") << "report" << kPdfFilter << "report.pdf" << true;
    QTest::newRow("no suffix, HTML chosen") << "report" << kHtmlFilter << "report.html" << false;
    QTest::newRow("another suffix takes the type") << "报告 1.txt" << kPdfFilter << "报告 1.txt" << true;
}

void ReportPaneTest::saveWritesTheFileTypeOfTheName() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(bool, pdf);
    QTemporaryDir dir;
    DialogAnswers user;
    user.save = {dir.filePath(name), filter};
    trigger("MenuItem38");
    QCOMPARE(user.asked, QStringList{"保存报告"});
    QCOMPARE(user.offered, (QStringList{kHtmlFilter, kPdfFilter}));
    QCOMPARE(user.messages, QStringList{});
    QCOMPARE(entries(dir.path()), QStringList{written});  // no temporary file left beside it
    if (pdf) {
        expectWorkedExamplePdf(dir.filePath(written));
    } else {
        // The report as built, byte for byte: UTF-8, with its charset in the head.
        const std::string& report = pane->report();
        QCOMPARE(fileBytes(dir.filePath(written)), QByteArray(report.data(), static_cast<qsizetype>(report.size())));
    }
}

void ReportPaneTest::saveReplacesAnExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.html");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));  // longer than the report: nothing of it may stay
    old.close();
    DialogAnswers user;
    user.save = {path, kHtmlFilter};
    trigger("MenuItem38");
    QCOMPARE(fileBytes(path), QByteArray::fromStdString(pane->report()));
    QCOMPARE(user.messages, QStringList{});  // the dialog itself asked about replacing

    // A name typed without a suffix: the dialog asked about "old", so
    // replacing "old.html" is asked here; No keeps it.
    old.open(QIODevice::WriteOnly);
    old.write("kept");
    old.close();
    user.save = {dir.filePath("old"), kHtmlFilter};
    user.answer = false;
    trigger("MenuItem38");
    QCOMPARE(user.messages, QStringList{"“" + QDir::toNativeSeparators(path) + "”已存在，要替换它吗？"});
    QCOMPARE(fileBytes(path), QByteArray("kept"));
    user.answer = true;
    trigger("MenuItem38");
    QCOMPARE(fileBytes(path), QByteArray::fromStdString(pane->report()));
    QCOMPARE(entries(dir.path()), QStringList{"old.html"});
}

void ReportPaneTest::nothingToSaveOrPrint() {
    pane->clearjg();
    QTemporaryDir dir;
    DialogAnswers user;
    user.save = {dir.filePath("empty.html"), kHtmlFilter};
    user.printer = true;
    user.printTo = dir.filePath("empty.pdf");
    trigger("MenuItem38");
    trigger("MenuItem39");
    QCOMPARE(user.messages, (QStringList{"没有可保存的报告。", "没有可打印的报告。"}));
    QCOMPARE(user.asked, QStringList{});  // no dialog for nothing
    QCOMPARE(entries(dir.path()), QStringList{});
}

void ReportPaneTest::theNextSaveStartsWhereTheLastWent() {
    DialogAnswers user;
    {
        QTemporaryDir dir;
        user.save = {dir.filePath("a.pdf"), kPdfFilter};
        trigger("MenuItem38");
        user.save = {};
        trigger("MenuItem38");
        // No suffix offered: the type picked gives it.
        QCOMPARE(user.suggested, dir.filePath("计算结果"));
        trigger("MenuItem39");
        QCOMPARE(user.suggested, dir.filePath("计算结果"));
    }
    // That folder is gone: the dialog starts in one that exists, with a whole path.
    trigger("MenuItem38");
    QVERIFY(QFileInfo(user.suggested).isAbsolute());
    QVERIFY2(QFileInfo(QFileInfo(user.suggested).absolutePath()).isDir(), qPrintable(user.suggested));
}

void ReportPaneTest::cancelledDialogsWriteNothing() {
    QTemporaryDir dir;
    DialogAnswers user;  // every dialog cancelled
    trigger("MenuItem38");
    user.printer = true;
    trigger("MenuItem39");
    user.printer = false;
    trigger("MenuItem39");
    QCOMPARE(user.asked, (QStringList{"保存报告", "print dialog", "打印为PDF文件"}));
    QCOMPARE(user.messages, QStringList{"没有找到打印机，报告将打印为PDF文件。"});
}

void ReportPaneTest::aFailedSaveSaysWhyAndLeavesNoFile_data() {
    QTest::addColumn<QString>("where");  // in the test's folder
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<int>("sizeLimit");  // the bytes a file may hold, 0 for no limit
    QTest::addColumn<QString>("reason");
    const QString denied = "没有写入该文件或文件夹的权限。", tooBig = "文件超出了系统允许的大小。";
    QTest::newRow("read-only folder, HTML") << "report.html" << true << false << 0 << denied;
    QTest::newRow("read-only folder, PDF") << "report.pdf" << true << false << 0 << denied;
    QTest::newRow("read-only folder, the old file kept") << "report.pdf" << true << true << 0 << denied;
    QTest::newRow("folder gone") << "gone/report.html" << false << false << 0 << "文件夹不存在。";
    // Part of the file written, then no room: never a cut-off file reported as saved.
    QTest::newRow("write cut short, HTML") << "report.html" << false << false << 512 << tooBig;
    QTest::newRow("write cut short, PDF, the old file kept") << "report.pdf" << false << true << 512 << tooBig;
}

void ReportPaneTest::aFailedSaveSaysWhyAndLeavesNoFile() {
    QFETCH(QString, where);
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, existingFile);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(where);
    if (existingFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the user's old file");
    }
    const QStringList before = entries(dir.path());
    fs::permissions(dir.path().toStdString(), readOnlyFolder ? fs::perms(0555) : fs::perms(0777));
    DialogAnswers user;
    user.save = {path, kHtmlFilter};
    QVERIFY(pane->report().size() > 512);  // more than the cut-short rows let through
    {
        AsOrdinaryUser ordinary;
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0) limit.emplace(static_cast<rlim_t>(sizeLimit));
        trigger("MenuItem38");
    }
    fs::permissions(dir.path().toStdString(), fs::perms::owner_all);
    QCOMPARE(user.messages, QStringList{"无法保存报告：" + QDir::toNativeSeparators(path) + "\n" + reason});
    QCOMPARE(entries(dir.path()), before);  // no file, no temporary file
    if (existingFile) QCOMPARE(fileBytes(path), QByteArray("the user's old file"));
}

// /proc exists but takes no files: creating one fails with ENOENT, which
// was reported as "文件夹不存在。".
void ReportPaneTest::aFolderThatTakesNoFilesIsNotCalledMissing() {
    DialogAnswers user;
    const QString path = "/proc/tallymere-report.html";
    user.save = {path, kHtmlFilter};
    trigger("MenuItem38");
    QCOMPARE(user.messages, QStringList{"无法保存报告：" + path + "\n无法在该文件夹中创建文件。"});
}

void ReportPaneTest::printsThroughThePrintDialog() {
    QTemporaryDir dir;
    DialogAnswers user;
    user.printer = true;
    user.printTo = dir.filePath("printed.pdf");
    trigger("MenuItem39");
    QCOMPARE(user.asked, QStringList{"print dialog"});
    QCOMPARE(user.messages, QStringList{});
    expectWorkedExamplePdf(user.printTo);
}

void ReportPaneTest::withoutAPrinterPrintsToAPdfFile() {
    QTemporaryDir dir;
    DialogAnswers user;
    user.save = {dir.filePath("printed"), kPdfFilter};
    trigger("MenuItem39");
    QCOMPARE(user.messages, QStringList{"没有找到打印机，报告将打印为PDF文件。"});
    QCOMPARE(user.asked, QStringList{"打印为PDF文件"});
    QCOMPARE(user.offered, QStringList{kPdfFilter});
    QCOMPARE(entries(dir.path()), QStringList{"printed.pdf"});
    expectWorkedExamplePdf(dir.filePath("printed.pdf"));
}

QTEST_MAIN(ReportPaneTest)
#include "report_pane_test.moc"
