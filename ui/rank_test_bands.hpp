#pragma once
// The rank tests on the sample data sheet: their own tool bar page (the four
// tests) and title page (test value, column pickers, compute and clear
// buttons) in the sheet page's bands, sharing the sheet with the t and F
// tests as those share it with each other.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <vector>

#include "base/decimals.hpp"
#include "stats/samples.hpp"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tallymere::ui {

class SampleSheetPage;

class RankTestBands : public QObject {
    Q_OBJECT
public:
    // The four tests: signed-rank against a value, signed-rank of pairs,
    // rank-sum of two samples, Kruskal–Wallis of consecutive columns.
    enum class Mode { Signed = 0, Paired = 1, Sum = 2, KruskalWallis = 3 };

    // The bands of the page, made on first use.
    static RankTestBands& of(SampleSheetPage& page);

    // Enters the rank tests page: the bands shown, the pickers refilled (C1
    // and C2 chosen, C3 as the last column of the H test), the report pane
    // cleared, the sheet focused on C1, data row 1; and the mode chosen.
    void enter(Mode mode);
    // Enters in the mode last chosen (the signed-rank test at first).
    void enter() { enter(mode_); }
    Mode mode() const { return mode_; }
    // "计算秩和检验" (F9): the chosen test on the chosen columns. The
    // simulated p of the H test runs off the window's thread behind a
    // progress dialog whose 取消 keeps the report shown before.
    void compute();

private:
    explicit RankTestBands(SampleSheetPage& page);
    void chooseMode(Mode mode);
    // The H test with its simulated p on a worker thread; the report when it
    // ends, unless cancelled (the status line says so) or the page was left.
    void simulateKruskalWallis(std::vector<Sample> samples, const DecimalSettings& dec);

    SampleSheetPage& page_;
    int index_ = 0;  // of the bands' pages
    Mode mode_ = Mode::Signed;
    QAction* modes_[4] = {};
    QAction* compute_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLabel* label1_ = nullptr;
    QComboBox* picker1_ = nullptr;
    QLabel* label2_ = nullptr;
    QComboBox* picker2_ = nullptr;
    QToolButton* computeButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QPointer<QProgressDialog> progress_;  // of the simulation going on
};

}  // namespace tallymere::ui
