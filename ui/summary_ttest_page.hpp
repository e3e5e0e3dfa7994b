#pragma once
// The t test from summary statistics ("t检验(汇总数据)", page code "10"): a
// textbook exercise gives the mean, standard deviation and size of one sample
// (with the test value μ0) or of two independent samples, and no data.

#include "ui/function_page.hpp"

class QRadioButton;

namespace tallymere::ui {

class EditChain;

class SummaryTTestPage : public InputPage {
    Q_OBJECT
public:
    SummaryTTestPage(const PageServices& services, QWidget* parent);
    QLineEdit* firstEdit() const override { return edit("tjyhzEdit1"); }
    // Whether the page compares two independent samples (else one sample against μ0).
    bool twoSamples() const;
    // Switches between one sample and two independent samples: enables the
    // edits that the test reads, leads Enter through them and focuses the first.
    void setTwoSamples(bool two);
    // Compute: the t test of the typed statistics in the report pane, the
    // sheet's t test report without minimum and maximum. A refused field
    // shows its message and takes the focus.
    void jstjyhzExecute();
    // Clear: empties the edits, focuses the first, clears the report pane.
    void qctjyhzButton1Click();

private:
    QRadioButton* oneSample_;
    QRadioButton* twoSamples_;
    EditChain* chain_ = nullptr;
};

}  // namespace tallymere::ui
