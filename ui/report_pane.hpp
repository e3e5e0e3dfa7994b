#pragma once
// The report pane: shows one report, copies it as a table or as
// tab-separated text, saves it as an HTML or PDF file and prints it.

#include <QByteArray>
#include <QTextBrowser>
#include <string>
#include <vector>

class QMenu;

namespace tallymere::ui {

// Never narrower than a whole report table (315 pixels) with its margins and
// a vertical scroll bar.
class ReportPane : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReportPane(QWidget* parent = nullptr);

    // Empties the pane.
    void clearjg();
    // Shows a report; the previous one is replaced and no history is kept.
    void setjg(const std::string& report);
    // The report shown, as built (empty when the pane is empty).
    const std::string& report() const { return report_; }

    // The report markup of exactly the selected range ("" with nothing selected).
    std::string selectionMarkup() const;
    // Copies the selection as tab-separated text.
    void htmlcopy();
    // "全选": selects the whole report.
    void selectWholeReport();
    // The whole report as HTML, for word processors, with the tab-separated
    // text of copyAllAsText as its plain-text alternative.
    void copyAllAsTable();
    // The whole report as tab-separated text.
    void copyAllAsText();
    // "保存报告…": asks for a file and saves the report there, as HTML (the
    // report as built, UTF-8) or as PDF (as the pane shows it), by the file's
    // suffix or, without one, by the file type chosen (whose suffix the name
    // then gets).
    void saveReport();
    // "打印…": the print dialog, then the report as the pane shows it; with
    // no printer on the system, a PDF file asked for like a save.
    void printReport();
    // Writes the report to file, replacing it only once the whole file is
    // written; a failure throws an error that names the file and says why,
    // and leaves no file behind (nor a changed one).
    void writeHtml(const QString& file) const;
    void writePdf(const QString& file) const;
    // The report as the pane shows it, as a PDF document.
    QByteArray pdf() const;

    // The pane's context menu jg1PopupMenu1.
    QMenu* popupMenu() const { return popup_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void mapShownCharacters();

    std::string report_;
    // For every document position that shows a report character: the index of
    // that character in the markup scan, or -1.
    std::vector<int> positionToChar_;
    std::vector<int> charBegin_, charEnd_, charRow_;
    std::vector<int> rowBegin_, rowEnd_;
    std::vector<int> rowFirstChar_, rowLastChar_;  // shown characters only
    QMenu* popup_;
};

}  // namespace tallymere::ui
