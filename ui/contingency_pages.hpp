#pragma once
// The contingency grid pages: row-by-column (three formats), paired
// four-fold (McNemar) and multi-category paired (McNemar-Bowker).

#include <QWidget>

#include "stats/rxc.hpp"
#include "ui/function_page.hpp"

class QLineEdit;
class QRadioButton;
class QToolButton;

namespace tallymere::ui {

class StringGrid;

// "独立样本行乘列资料卡方检验": the grid SGrid1 in one of three formats (page code "2").
class RxcPage : public FunctionPage {
    Q_OBJECT
public:
    RxcPage(const PageServices& services, QWidget* parent);
    // The grid SGrid1.
    StringGrid* grid() const { return grid_; }
    // What opening the page does to the grid: renumber rows, relabel columns
    // in the table format ("合计" stays), header column 50 pixels wide; then
    // the grid takes the focus.
    void openPage() override;

    // Compute: completes the grid and shows the row-by-column analysis.
    void jshclExecute();
    // Row spinner: empties the table and sets the row count (at least 2).
    void UpDown1Click();
    // Column spinner: empties the table and sets the column count (at least 2).
    void UpDown2Click();
    // Format "行列表格式": column spinner back on, totals removed, columns relabelled.
    void hclRadioButton1Click();
    // Format "使用样本数、发生数格式": two columns 样本数, 发生数.
    void hclRadioButton2Click();
    // Format "使用样本数、发生率格式": two columns 样本数, %.
    void hclRadioButton3Click();
    // Clear: empties the grid and sizes it from the two size edits.
    void qchclbutton1Click();
    // A paste into SGrid1: a block larger than the table grows it (rows, and
    // columns in the table format) up to the size limit, so that the whole
    // block is kept; what lies beyond the limit is named in the status line.
    void pasteBlock(const std::string& text, PasteRule rule);

private:
    // The controls that go with the grid: the checked format and the two
    // size edits, as an undo or redo of a grid step puts them back.
    struct Controls {
        int format = 0;  // index of the checked format button
        QString rows, cols;
    };
    Controls controls() const;
    void restore(const Controls& c);
    // Runs change on the grid as one undoable step together with the
    // controls: undo puts back the grid and the controls as the last step
    // left them, redo as this one leaves them.
    void editGrid(const QString& text, const std::function<void(TextGrid&)>& change);
    RxcFormat checkedFormat() const;
    void switchToTwoColumns(RxcFormat format);
    void setFormatHeaders(TextGrid& g, RxcFormat format);
    // A size typed into an edit applies when the edit is left or Enter is
    // pressed, as a spinner click does; the same size again changes nothing.
    void applyTypedSize(QLineEdit* edit, const QString& shown, void (RxcPage::*click)());
    Controls shown_;  // the controls as the last grid step left them
    StringGrid* grid_;
    QLineEdit* rows_;
    QLineEdit* cols_;
    UpDown* rowSpin_;
    UpDown* colSpin_;
    QRadioButton* format_[3];
};

// "配对资料卡方检验": the paired four-fold table of nine edit boxes (page code "3").
class PairedPage : public InputPage {
    Q_OBJECT
public:
    PairedPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("pdzlEdit1"); }
    // Compute: writes the totals and shows McNemar's test with Kappa.
    void jspdzlExecute();
    // Clear: clears the report pane, empties the nine edits, focuses a.
    void qcpdzlbutton1Click();

private:
    FourFoldTable* table_;
};

// "多分类配对资料卡方检验": the square grid SGrid2 of k categories (page code "4").
class RxrPage : public FunctionPage {
    Q_OBJECT
public:
    RxrPage(const PageServices& services, QWidget* parent);
    // The grid SGrid2.
    StringGrid* grid() const { return grid_; }
    // Relabels row and column headers "变量"+i ("合计" stays); the grid takes the focus.
    void openPage() override;

    // Compute: completes the grid and shows the McNemar-Bowker test.
    void jsrrpdzlExecute();
    // Category spinner: empties the table and sets the category count (at least 2).
    void rrUpDown1Click();
    // Clear: empties the table and sizes it from the category edit.
    void qcrrButton1Click();

private:
    // Runs change on the grid as one undoable step together with the
    // category edit (see RxcPage::editGrid).
    void editGrid(const QString& text, const std::function<void(TextGrid&)>& change);
    QString shownCategories_ = "3";  // the category edit as the last grid step left it
    StringGrid* grid_;
    QLineEdit* categories_;
    UpDown* spin_;
};

}  // namespace tallymere::ui
