#include "ui/report_pane.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPdfWriter>
#include <QPrinter>
#include <QStyle>
#include <QTextCursor>
#include <QTextTable>

#include "base/errors.hpp"
#include "report/htmlcopy.hpp"
#include "ui/file_kit.hpp"
#include "ui/messages.hpp"
#include "ui/colours.hpp"
#include "ui/page_kit.hpp"
#include "ui/report_markup.hpp"

namespace tallymere::ui {

namespace {
// The width the report's table is drawn at (its style sets width:315).
constexpr int kReportTableWidth = 315;

const QString kHtmlFilter = "网页文件 (*.html *.htm)";
const QString kPdfFilter = "PDF文件 (*.pdf)";
// The report gives its sizes in CSS pixels (font-size:15px, width:315), a
// 96th of an inch each: laid out at that resolution, a page shows the report
// at the size the pane shows it, where the printer's own resolution would
// shrink it to a speck.
constexpr int kCssPixelsPerInch = 96;
// The name a report file is offered under.
const QString kReportName = "计算结果";

// Where a save dialog starts: the folder the file dialogs share. The name has
// no suffix, so that the file type the user picks decides it; with ".html"
// already there, picking PDF would still save HTML.
QString suggestedPath() { return QDir(startFolder()).filePath(kReportName); }

// A PDF file by its suffix; a file with neither a PDF nor an HTML suffix
// takes the type chosen in the dialog.
bool isPdfFile(const QString& file, const QString& filter) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == "pdf") return true;
    if (suffix == "html" || suffix == "htm") return false;
    return filter == kPdfFilter;
}

// The file a save writes: a name typed without any suffix gets the one of
// its type, so that the file opens with a double click. The dialog asked
// about replacing the name typed, not this one, so that is asked here.
// Empty when the user keeps the existing file.
QString completedName(QWidget* parent, const QString& title, const QString& name, bool pdf) {
    if (!QFileInfo(name).suffix().isEmpty()) return name;
    const QString completed = name + (pdf ? ".pdf" : ".html");
    if (QFileInfo::exists(completed) &&
        !confirmMessage(parent, title, "“" + QDir::toNativeSeparators(completed) + "”已存在，要替换它吗？"))
        return {};
    return completed;
}

}  // namespace

ReportPane::ReportPane(QWidget* parent) : QTextBrowser(parent), popup_(new QMenu(this)) {
    setObjectName("jg1");
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    paintDocument(this);
    QFont f = font();
    f.setFamilies(programFontFamilies());
    setFont(f);

    // Never narrower than a whole report table with the document's margins
    // and the vertical scroll bar that a long report brings.
    const int margins = 2 * static_cast<int>(document()->documentMargin());
    setMinimumWidth(kReportTableWidth + margins + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 2);

    popup_->setObjectName("jg1PopupMenu1");
    auto item = [this](const char* name, const QString& caption, void (ReportPane::*slot)()) {
        QAction* a = popup_->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    item("MenuItem16", "全选", &ReportPane::selectWholeReport);
    popup_->addSeparator();
    item("MenuItem36", "复制", &ReportPane::htmlcopy);
    popup_->addSeparator();
    item("MenuItem20", "全部复制表格", &ReportPane::copyAllAsTable);
    item("MenuItem37", "全部复制文本", &ReportPane::copyAllAsText);
    popup_->addSeparator();
    item("MenuItem38", "保存报告…", &ReportPane::saveReport);
    item("MenuItem39", "打印…", &ReportPane::printReport);
}

void ReportPane::clearjg() {
    report_.clear();
    clear();
    mapShownCharacters();
}

void ReportPane::setjg(const std::string& report) {
    report_ = report;
    setHtml(viewerHtml(report));
    mapShownCharacters();
}

// Lines up the characters the viewer shows with the characters of the
// markup, in order; markup characters the viewer drops (collapsed blanks)
// are skipped.
void ReportPane::mapShownCharacters() {
    const MarkupScan scan = scanReportMarkup(report_);
    const std::size_t count = scan.chars.size();
    charBegin_.assign(count, 0);
    charEnd_.assign(count, 0);
    charRow_.assign(count, -1);
    for (std::size_t k = 0; k < count; ++k) {
        charBegin_[k] = scan.chars[k].begin;
        charEnd_[k] = scan.chars[k].end;
        charRow_[k] = scan.chars[k].row;
    }
    rowBegin_.clear();
    rowEnd_.clear();
    for (const MarkupRow& r : scan.rows) {
        rowBegin_.push_back(r.begin);
        rowEnd_.push_back(r.end);
    }
    rowFirstChar_.assign(scan.rows.size(), -1);
    rowLastChar_.assign(scan.rows.size(), -1);

    const QTextDocument* doc = document();
    const int positions = doc->characterCount();
    positionToChar_.assign(static_cast<std::size_t>(std::max(positions, 0)), -1);
    auto same = [](char16_t a, char16_t b) {
        auto norm = [](char16_t c) { return c == 0xA0 ? char16_t(' ') : c; };
        return norm(a) == norm(b);
    };
    std::size_t k = 0;
    for (int pos = 0; pos < positions && k < count; ++pos) {
        const char16_t ch = doc->characterAt(pos).unicode();
        if (ch == 0x2029 || ch == 0xFDD0 || ch == 0xFDD1 || ch == 0xFFFC) continue;  // block and cell bounds
        std::size_t match = k;
        while (match < count && !same(scan.chars[match].ch, ch)) ++match;
        if (match == count) continue;
        positionToChar_[static_cast<std::size_t>(pos)] = static_cast<int>(match);
        const int row = scan.chars[match].row;
        const bool blank = ch == 0x2028 || ch == ' ' || ch == 0xA0;  // line breaks and blanks do not bound a row
        if (row >= 0 && !blank) {
            if (rowFirstChar_[static_cast<std::size_t>(row)] < 0)
                rowFirstChar_[static_cast<std::size_t>(row)] = static_cast<int>(match);
            rowLastChar_[static_cast<std::size_t>(row)] = static_cast<int>(match);
        }
        k = match + 1;
    }
}

std::string ReportPane::selectionMarkup() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return {};
    int from = cursor.selectionStart(), to = cursor.selectionEnd();
    if (cursor.hasComplexSelection()) {
        // A drag across table cells selects a rectangle of whole cells; copy
        // the report from its first cell to its last, in reading order.
        const QTextTable* table = cursor.currentTable();
        int firstRow = 0, rows = 0, firstCol = 0, cols = 0;
        cursor.selectedTableCells(&firstRow, &rows, &firstCol, &cols);
        if (table && rows > 0 && cols > 0) {
            from = table->cellAt(firstRow, firstCol).firstPosition();
            to = table->cellAt(firstRow + rows - 1, firstCol + cols - 1).lastPosition();
        }
    }
    int first = -1, last = -1;
    for (int pos = from; pos < to; ++pos) {
        if (pos < 0 || pos >= static_cast<int>(positionToChar_.size())) continue;
        const int k = positionToChar_[static_cast<std::size_t>(pos)];
        if (k < 0) continue;
        if (first < 0) first = k;
        last = k;
    }
    if (first < 0) return {};
    // A selection that takes a row from its first shown character takes the
    // row's opening markup too; one that reaches its last takes the row's end
    // (trailing line breaks and blanks of a cell show nothing and don't count).
    const auto f = static_cast<std::size_t>(first), l = static_cast<std::size_t>(last);
    int begin = charBegin_[f];
    int end = charEnd_[l];
    const int firstRow = charRow_[f], lastRow = charRow_[l];
    if (firstRow >= 0 && first <= rowFirstChar_[static_cast<std::size_t>(firstRow)])
        begin = rowBegin_[static_cast<std::size_t>(firstRow)];
    if (lastRow >= 0 && last >= rowLastChar_[static_cast<std::size_t>(lastRow)])
        end = rowEnd_[static_cast<std::size_t>(lastRow)];
    return report_.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void ReportPane::htmlcopy() {
    const std::string text = report::htmlcopyText(selectionMarkup());
    QApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ReportPane::selectWholeReport() { selectAll(); }

void ReportPane::copyAllAsTable() {
    selectWholeReport();
    // Beside the HTML, the plain-text alternative is the tab-separated text of
    // "全部复制文本", so that a plain editor receives the table too.
    const std::string text = report::htmlcopyText(selectionMarkup());
    auto* mime = new QMimeData;
    mime->setHtml(viewerHtml(report_));
    mime->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    QApplication::clipboard()->setMimeData(mime);
}

void ReportPane::copyAllAsText() {
    selectWholeReport();
    htmlcopy();
}

void ReportPane::saveReport() {
    if (report_.empty()) {
        showMessage(this, "没有可保存的报告。");
        return;
    }
    const QString title = "保存报告";
    const SaveFileChoice choice = askSaveFileName(this, title, suggestedPath(), {kHtmlFilter, kPdfFilter});
    if (choice.fileName.isEmpty()) return;
    const bool pdf = isPdfFile(choice.fileName, choice.filter);
    const QString file = completedName(this, title, choice.fileName, pdf);
    if (file.isEmpty()) return;
    runGuarded(this, [&] { pdf ? writePdf(file) : writeHtml(file); });
}

void ReportPane::printReport() {
    if (report_.empty()) {
        showMessage(this, "没有可打印的报告。");
        return;
    }
    if (!printerAvailable()) {
        showMessage(this, "没有找到打印机，报告将打印为PDF文件。");
        const QString title = "打印为PDF文件";
        const SaveFileChoice choice = askSaveFileName(this, title, suggestedPath(), {kPdfFilter});
        if (choice.fileName.isEmpty()) return;
        const QString file = completedName(this, title, choice.fileName, true);
        if (!file.isEmpty()) runGuarded(this, [&] { writePdf(file); });
        return;
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setResolution(kCssPixelsPerInch);
    printer.setDocName(kReportName);
    if (!askPrint(this, printer)) return;
    document()->print(&printer);
    if (printer.printerState() == QPrinter::Error) showError(this, "打印失败：" + printer.printerName());
}

void ReportPane::writeHtml(const QString& file) const {
    rememberFolderOf(file);  // the next save starts where this one went, even if it fails
    saveAtomically(file, QByteArray(report_.data(), static_cast<qsizetype>(report_.size())), "无法保存报告：");
}

QByteArray ReportPane::pdf() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kCssPixelsPerInch);
        writer.setTitle(kReportName);
        writer.setCreator(QApplication::applicationName());
        document()->print(&writer);
    }  // the whole document is in bytes once the writer is gone
    return bytes;
}

// Made in memory first (a report is a page or two): the PDF writer does not
// check every write it makes, the file write below does.
void ReportPane::writePdf(const QString& file) const {
    rememberFolderOf(file);
    saveAtomically(file, pdf(), "无法保存报告：");
}

void ReportPane::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        htmlcopy();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void ReportPane::contextMenuEvent(QContextMenuEvent* event) { popup_->exec(event->globalPos()); }

}  // namespace tallymere::ui
