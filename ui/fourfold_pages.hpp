#pragma once
// The pages that take a four-fold table (four cells, counts, rates), the
// Fisher page and the chi-square p page.

#include "ui/function_page.hpp"

class QLineEdit;

namespace tallymere::ui {

// Four cells a b / c d with their totals ("四格表格式计算卡方", page code "1-1").
class FourCellPage : public InputPage {
    Q_OBJECT
public:
    FourCellPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("sgbgsEdit1"); }
    // Compute: writes the totals and shows the four-fold analysis; with a cell empty it does nothing.
    void jssgbgsExecute();
    // Clear: empties the nine edits, focuses a, clears the report pane.
    void qcsgbgsbutton1Click();

private:
    FourFoldTable* table_;
};

// Sample sizes with occurrence counts ("发生数格式计算卡方", page code "1-2").
class CountPage : public InputPage {
    Q_OBJECT
public:
    CountPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("fssgsEdit1"); }
    // Compute: derives b and d, writes the totals and shows the four-fold analysis.
    void jsfssgsExecute();
    // Clear: empties the nine edits, focuses N1, clears the report pane.
    void qcfssgsbutton1Click();
};

// Sample sizes with occurrence rates in percent ("发生率格式计算卡方", page code "1-3").
class RatePage : public InputPage {
    Q_OBJECT
public:
    RatePage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("fslgsEdit1"); }
    // Compute: derives the four cells from the rates, writes them and the totals, shows the analysis.
    void jsfslgsExecute();
    // Clear: empties the eleven edits, focuses N1, clears the report pane.
    void qcfslgsbutton1Click();
};

// Fisher's exact test on its own ("Fisher精确检验", page code "6").
class FisherPage : public InputPage {
    Q_OBJECT
public:
    FisherPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("fisherEdit1"); }
    // Compute: writes the totals of the rounded cells and shows Fisher's p-values.
    void jszjglExecute();
    // Clear: empties the nine edits, focuses a, clears the report pane.
    void qcfisherbutton1Click();

private:
    FourFoldTable* table_;
};

// The p-value of a chi-square value and its degrees of freedom (page code "5").
class ChiSquarePPage : public InputPage {
    Q_OBJECT
public:
    ChiSquarePPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("kfpzEdit1"); }
    // Compute: writes the p-value into kfpzEdit3; the report pane is not touched.
    void jskfpzExecute();
    // Clear: empties the three edits only.
    void kfpzButton2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tallymere::ui
