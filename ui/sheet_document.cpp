#include "ui/sheet_document.hpp"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "base/errors.hpp"
#include "ui/background_run.hpp"
#include "ui/file_kit.hpp"
#include "ui/grid_undo.hpp"
#include "ui/messages.hpp"
#include "ui/recovery_file.hpp"
#include "ui/sample_sheet_grid.hpp"

namespace tallymere::ui {

namespace {

// The sheet at start: C1…C100 and 100 data rows below the name row; a file
// with less still opens into a sheet this large.
constexpr int kStartColumns = 101, kStartRows = 102;

// The recovery file is written at most this often while the sheet changes.
constexpr std::chrono::milliseconds kRecoveryInterval{30'000};
// An open or save that takes longer shows its progress dialog.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressPollMs = 200;

// The data file types of the dialogs.
const QString kDataFilesFilter = "数据文件 (*.csv *.tsv *.txt *.xlsx)";
const QString kAllFilesFilter = "所有文件 (*)";
const QString kCsvCommaFilter = "CSV文件，逗号分隔 (*.csv)";
const QString kCsvSemicolonFilter = "CSV文件，分号分隔 (*.csv)";
const QString kTsvFilter = "TSV文件，TAB分隔 (*.tsv *.txt)";
const QString kXlsxFilter = "Excel工作簿 (*.xlsx)";

const QString kSaveFailed = "无法保存数据：";

QString nativeName(const QString& file) { return QDir::toNativeSeparators(file); }
QString baseName(const QString& file) { return QFileInfo(file).fileName(); }

SheetDocument::Reader& currentReader() {
    static SheetDocument::Reader reader;
    return reader;
}

SheetDocument::Writer& currentWriter() {
    static SheetDocument::Writer writer;
    return writer;
}

// The file's bytes: the sheet as text, or as a workbook that the library
// writes to a private folder first. Errors say what failed, not the file.
std::string bytesToSave(const sheetfile::TableView& rows, sheetfile::FileKind kind, char separator, std::stop_token,
                        sheetfile::Progress* progress) {
    if (kind != sheetfile::FileKind::Xlsx) return sheetfile::delimitedText(rows, separator);
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw Error("临时文件夹不可用。");
    const QString temporary = scratch.filePath("sheet.xlsx");
    sheetfile::writeXlsx(localPath(temporary), rows, progress);
    QFile in(temporary);
    if (!in.open(QIODevice::ReadOnly)) throw Error("临时文件无法读取。");
    // Read straight into the string that is written, without a second copy.
    std::string bytes(static_cast<std::size_t>(in.size()), '\0');
    if (in.read(bytes.data(), in.size()) != in.size()) throw Error("临时文件无法读取。");
    return bytes;
}

// What a file holds that a save of the sheet would not keep, in words:
// "工作表“说明”“汇总”和公式"; empty for nothing.
QString whatWouldBeLost(const sheetfile::FileExtras& extras) {
    QStringList parts;
    if (!extras.otherSheets.empty()) {
        QString sheets = "工作表";
        for (const std::string& name : extras.otherSheets) sheets += "“" + QString::fromStdString(name) + "”";
        parts << sheets;
    }
    if (extras.formulas) parts << "公式";
    if (extras.formattedCells) parts << "数字格式（日期、百分比等）";
    if (parts.size() <= 1) return parts.value(0);
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral("、")) + QStringLiteral("和") + last;
}

// While an open or save runs, the window takes no input (keys, clicks,
// shortcuts, drops, closing): its sheet must stay as the run found it. It
// goes on drawing, and the progress dialog takes input as usual. Esc in the
// window (which keeps the focus when the window manager does not hand it to
// the dialog) is the dialog's 取消.
class InputHold : public QObject {
public:
    InputHold(QWidget* window, std::function<void()> escape) : window_(window), escape_(std::move(escape)) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Shortcut: return !insideDialog(watched);
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
                if (inWindow(watched) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    QTimer::singleShot(0, this, escape_);
                    return true;
                }
                return event->type() == QEvent::ShortcutOverride ? !insideDialog(watched) : inWindow(watched);
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::ContextMenu: return inWindow(watched);
            case QEvent::Close:
                if (watched == window_) {
                    event->ignore();
                    return true;
                }
                return false;
            default: return false;
        }
    }

private:
    bool inWindow(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == window_;
    }
    static bool insideDialog(QObject* watched) {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && qobject_cast<QProgressDialog*>(widget->window());
    }
    QWidget* window_;
    std::function<void()> escape_;
};

}  // namespace

SheetDocument::SheetDocument(SampleSheetGrid* sheet, QWidget* page, std::function<void()> sheetReplaced)
    : QObject(page),
      sheet_(sheet),
      page_(page),
      sheetReplaced_(std::move(sheetReplaced)),
      runnerHost_(std::make_unique<QWidget>()) {
    recoveryTimer_ = new QTimer(this);
    recoveryTimer_->setSingleShot(true);
    recoveryTimer_->setInterval(kRecoveryInterval);
    connect(recoveryTimer_, &QTimer::timeout, this, &SheetDocument::writeRecovery);
    QUndoStack* stack = sheet_->undoStack();
    connect(stack, &QUndoStack::cleanChanged, this, &SheetDocument::cleanChanged);
    connect(stack, &QUndoStack::indexChanged, this, [this] {
        if (isModified() && !recoveryTimer_->isActive()) recoveryTimer_->start();
    });
}

// The runner belongs to a widget that is never shown, so that neither a
// minimised window nor the page's own computations stop a run; a run that was
// cancelled ends beside the window, which waits for it only when it closes.
SheetDocument::~SheetDocument() = default;

bool SheetDocument::isModified() const { return !sheet_->undoStack()->isClean(); }

QString SheetDocument::statusText() const {
    QString text = fileName_.isEmpty() ? QString("数据表") : baseName(fileName_);
    if (!extras_.sheetName.empty()) text += "，工作表“" + QString::fromStdString(extras_.sheetName) + "”";
    return isModified() ? text + "（未保存）" : text;
}

SheetDocument::Reader SheetDocument::setReader(Reader reader) {
    Reader previous = std::move(currentReader());
    currentReader() = std::move(reader);
    return previous;
}

SheetDocument::Writer SheetDocument::setWriter(Writer writer) {
    Writer previous = std::move(currentWriter());
    currentWriter() = std::move(writer);
    return previous;
}

void SheetDocument::cleanChanged(bool clean) {
    if (clean) {
        // What the sheet holds is in its file: nothing to recover.
        recoveryTimer_->stop();
        recovery::remove();
    }
    announce();
}

void SheetDocument::announce() { emit changed(fileName_, isModified()); }

void SheetDocument::setDocument(const QString& file, char separator, sheetfile::FileExtras extras, bool restored) {
    fileName_ = file;
    separator_ = separator;
    extras_ = std::move(extras);
    restored_ = restored;
}

bool SheetDocument::runInBackground(const QString& label,
                                    std::function<void(std::stop_token, sheetfile::Progress*)> work) {
    busy_ = true;
    page_->setCursor(Qt::BusyCursor);
    BackgroundRun* runner = BackgroundRun::of(runnerHost_.get());
    QEventLoop loop;
    auto done = std::make_shared<bool>(false);
    // Shared with the work, which may outlive this call once 取消 is pressed.
    auto progressMade = std::make_shared<sheetfile::Progress>(-1);
    runner->start([work = std::move(work), done, progressMade, &loop](std::stop_token stop) -> BackgroundRun::Finish {
        work(stop, progressMade.get());
        // Runs on the window's thread, and only while this run is current:
        // then the loop below is still waiting.
        return [done, &loop] {
            *done = true;
            loop.quit();
        };
    });

    const std::unique_ptr<QProgressDialog> dialog(
        newProgressDialog(page_->window(), label, "dataFileProgress", kProgressDelayMs, 0));
    QProgressDialog& progress = *dialog;
    // The dialog's own bar, so that its value changes without the dialog
    // handling events inside the update.
    auto* bar = new QProgressBar;
    progress.setBar(bar);
    progress.setRange(0, 0);
    progress.setValue(0);
    // A bar that moves to and fro repaints without pause; one that shows the
    // work's progress is updated a few times a second.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &progress, [&] {
        const int made = progressMade->load();
        if (made < 0) return;
        if (bar->maximum() != sheetfile::kProgressDone) bar->setRange(0, sheetfile::kProgressDone);
        bar->setValue(made);
    });
    poll.start(kProgressPollMs);
    const auto cancel = [&] {
        runner->stop();
        loop.quit();
    };
    connect(&progress, &QProgressDialog::canceled, &loop, cancel);
    const InputHold hold(page_->window(), cancel);
    if (!*done) loop.exec();
    progress.hide();
    if (!*done) runner->stop();
    page_->unsetCursor();
    busy_ = false;
    return *done;
}

void SheetDocument::openData() {
    if (busy_ || !maySetAsideChanges()) return;
    const QString file = askOpenFileName(page_, "打开数据", startFolder(), {kDataFilesFilter, kAllFilesFilter});
    if (file.isEmpty()) return;
    rememberFolderOf(file);
    openDataFile(file);
}

bool SheetDocument::openDataAsking(const QString& file) { return maySetAsideChanges() && openDataFile(file); }

bool SheetDocument::openDataFile(const QString& file) {
    if (busy_) return false;
    // Filled off the window's thread, read here once the run has ended.
    struct Outcome {
        std::optional<TextGrid> sheet;
        char separator = ',';
        sheetfile::FileExtras extras;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    const Reader reader = currentReader() ? currentReader() : Reader(&sheetfile::readDataFileContents);
    const bool ended =
        runInBackground("正在打开“" + baseName(file) + "”…",
                        [outcome, reader, path = localPath(file)](std::stop_token stop, sheetfile::Progress* progress) {
                            try {
                                sheetfile::DataFileContents contents = reader(path, stop, progress);
                                if (stop.stop_requested()) return;
                                outcome->sheet = sheetfile::sheetOfRows(contents.rows, kStartColumns, kStartRows);
                                outcome->separator = contents.separator;
                                outcome->extras = std::move(contents.extras);
                            } catch (const sheetfile::ReadStopped&) {
                            } catch (const std::bad_alloc&) {
                                outcome->sheet.reset();
                                outcome->error = "内存不足，无法打开该文件。";
                            } catch (const std::exception& e) {
                                outcome->error = QString::fromUtf8(e.what());
                            }
                        });
    if (!ended) return false;  // 取消: the sheet and the document stay
    if (!outcome->error.isEmpty()) {
        showError(page_, "无法打开数据文件：" + nativeName(file) + "\n" + outcome->error);
        return false;
    }
    if (!outcome->sheet) return false;
    // A new undo history: no undo reaches back past the file.
    sheet_->replaceSheet(std::move(*outcome->sheet));
    setDocument(file, outcome->separator, std::move(outcome->extras), false);
    if (sheetReplaced_) sheetReplaced_();
    announce();
    emit used(file);
    return true;
}

bool SheetDocument::saveData() {
    if (fileName_.isEmpty()) return saveDataAs();
    return saveDataFile(fileName_, separator_);
}

bool SheetDocument::saveDataAs() {
    if (busy_) return false;
    const QString suggested = fileName_.isEmpty() ? QDir(startFolder()).filePath("数据") : fileName_;
    // The dialog selects the first type that lists the suggested name's
    // suffix: a CSV file separated by semicolons offers its own kind first,
    // so that saving it again keeps the semicolons.
    const QStringList csvFilters = separator_ == ';' ? QStringList{kCsvSemicolonFilter, kCsvCommaFilter}
                                                     : QStringList{kCsvCommaFilter, kCsvSemicolonFilter};
    const SaveFileChoice choice =
        askSaveFileName(page_, "数据另存为", suggested, csvFilters + QStringList{kTsvFilter, kXlsxFilter});
    if (choice.fileName.isEmpty()) return false;
    QString file = choice.fileName;
    // A name without a suffix takes the one of the type chosen.
    if (QFileInfo(file).suffix().isEmpty())
        file += choice.filter == kXlsxFilter ? ".xlsx" : choice.filter == kTsvFilter ? ".tsv" : ".csv";
    return saveDataFile(file, choice.filter == kCsvSemicolonFilter ? ';' : choice.filter == kTsvFilter ? '\t' : ',');
}

bool SheetDocument::mayWriteOver(const QString& file, bool* saveAs) {
    *saveAs = false;
    if (fileName_.isEmpty() || !QFileInfo::exists(file) ||
        QFileInfo(file).absoluteFilePath() != QFileInfo(fileName_).absoluteFilePath())
        return true;
    QString question;
    if (restored_) {
        question = "数据表中是从恢复文件找回的数据。保存会用这些数据替换「" + baseName(file) + "」现在的内容。";
    } else {
        const QString lost = whatWouldBeLost(extras_);
        if (lost.isEmpty()) return true;
        question = "「" + baseName(file) + "」中还有" + lost + "，保存后只剩数据。";
    }
    switch (askOverwrite(page_, question)) {
        case OverwriteChoice::SaveAnyway: return true;
        case OverwriteChoice::SaveAs: *saveAs = true; return false;
        case OverwriteChoice::Cancel: break;
    }
    return false;
}

bool SheetDocument::saveDataFile(const QString& file, char separator) {
    if (busy_) return false;
    sheet_->commitPendingEdit();
    const std::optional<sheetfile::FileKind> kind = sheetfile::fileKindOf(localPath(file));
    if (!kind) {
        showError(page_, kSaveFailed + nativeName(file) + "\n只能保存为.csv、.tsv、.txt或.xlsx文件。");
        return false;
    }
    if (*kind == sheetfile::FileKind::Tsv) separator = '\t';
    if (*kind == sheetfile::FileKind::Csv && separator == '\t') separator = ',';
    bool saveAs = false;
    if (!mayWriteOver(file, &saveAs)) return saveAs && saveDataAs();
    rememberFolderOf(file);

    const sheetfile::TableView rows(sheet_->cells());
    // Filled off the window's thread: the new file, written beside the old
    // one and not yet in its place (dropped, it is removed).
    struct Outcome {
        std::unique_ptr<QSaveFile> written;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* windowThread = thread();
    const Writer writer = currentWriter() ? currentWriter() : Writer(&bytesToSave);
    const bool ended = runInBackground(
        "正在保存“" + baseName(file) + "”…", [outcome, rows, file, separator, kind, writer, windowThread](
                                                 std::stop_token stop, sheetfile::Progress* progress) {
            try {
                // What is written must open again: a table beyond the limits of
                // a data file is refused before anything is written.
                try {
                    sheetfile::checkSavable(rows, *kind);
                } catch (const CheckError& e) {
                    throw Error((kSaveFailed + nativeName(file) + "\n").toStdString() + e.what());
                }
                std::string text;
                try {
                    text = writer(rows, *kind, separator, stop, progress);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& e) {
                    throw Error((kSaveFailed + nativeName(file) + "\n").toStdString() + e.what());
                }
                // Written from the text itself, not from a copy of it.
                const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
                if (stop.stop_requested()) return;
                auto written = writeBeside(file, bytes, kSaveFailed);
                if (stop.stop_requested()) return;  // dropped here: the new file goes
                written->moveToThread(windowThread);
                outcome->written = std::move(written);
            } catch (const std::bad_alloc&) {
                outcome->error = kSaveFailed + nativeName(file) + "\n内存不足。";
            } catch (const std::exception& e) {
                outcome->error = QString::fromUtf8(e.what());
            }
        });
    if (!ended) return false;  // 取消: the new file is dropped, the old one stays
    if (!outcome->error.isEmpty()) {
        showError(page_, outcome->error);
        return false;
    }
    if (!outcome->written) return false;
    const bool saved = runGuarded(page_, [&] { commitBeside(*outcome->written, kSaveFailed); });
    outcome->written.reset();
    if (!saved) return false;
    setDocument(file, separator, {}, false);
    sheet_->undoStack()->setClean();
    announce();
    emit used(file);
    return true;
}

bool SheetDocument::maySetAsideChanges() {
    if (busy_) return false;
    if (!isModified()) return true;
    const QString name = fileName_.isEmpty() ? QString("数据表") : "“" + baseName(fileName_) + "”";
    switch (askSaveChanges(page_, name + "中有未保存的数据，是否先保存？")) {
        case SaveChangesChoice::Save: return saveData();
        case SaveChangesChoice::Discard: return true;
        case SaveChangesChoice::Cancel: break;
    }
    return false;
}

void SheetDocument::writeRecovery() {
    if (!isModified() || recoveryOff_) return;
    sheet_->commitPendingEdit();
    const std::string text = sheetfile::delimitedText(sheetfile::TableView(sheet_->cells()), ',');
    // A recovery file that cannot be written is no reason to interrupt the
    // user's work; the next change tries again.
    try {
        recovery::write({fileName_, separator_}, text);
    } catch (const std::exception&) {}
}

bool SheetDocument::restoreRecovery() {
    recovery::Contents contents;
    try {
        contents = recovery::read();
    } catch (const std::exception& e) {
        // Kept under a name that no later write uses: what could not be read
        // now is never replaced by a later recovery file.
        QString text = "无法恢复数据：" + QString::fromUtf8(e.what());
        const QString aside = recovery::setAside();
        if (aside.isEmpty()) {
            recoveryOff_ = true;  // nothing is written over it in this run
            text += "\n恢复文件仍在：" + nativeName(recovery::file());
        } else {
            text += "\n恢复文件已另存为：" + nativeName(aside);
        }
        showError(page_, text);
        return false;
    }
    sheet_->replaceSheet(sheetfile::sheetOfRows(contents.rows, kStartColumns, kStartRows));
    setDocument(contents.source.file, contents.source.separator, {}, !contents.source.file.isEmpty());
    sheet_->undoStack()->resetClean();  // restored data differs from its file
    if (sheetReplaced_) sheetReplaced_();
    announce();
    writeRecovery();  // kept, now with its file, until it is saved
    return true;
}

}  // namespace tallymere::ui
