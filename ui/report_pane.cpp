#include "ui/report_pane.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTextCursor>
#include <QTextTable>

#include "report/htmlcopy.hpp"
#include "ui/page_kit.hpp"
#include "ui/report_markup.hpp"

namespace tallymere::ui {

namespace {
// The width the report's table is drawn at (its style sets width:315).
constexpr int kReportTableWidth = 315;
}  // namespace

ReportPane::ReportPane(QWidget* parent) : QTextBrowser(parent), popup_(new QMenu(this)) {
    setObjectName("jg1");
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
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
            if (rowFirstChar_[static_cast<std::size_t>(row)] < 0) rowFirstChar_[static_cast<std::size_t>(row)] = static_cast<int>(match);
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
