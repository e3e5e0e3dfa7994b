/*
 * Gives a sample sheet page the controls for four rank tests and runs the chosen test on the
 * sheet's columns. The constructor builds the actions and two strips of widgets and registers them
 * with the page; enter() then fills the pickers, arranges them for the test and brings the strips
 * up by the registered index. compute() reads the test stored by chooseMode() together with the
 * pickers and the value edit. It works through the page's computeOnSheet, except that a
 * multi-sample test needing a simulated p goes to a background run with a progress dialog.
 */
#include "ui/rank_test_bands.hpp"

#include <QAction>
#include <QTimer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "base/errors.hpp"
#include "stats/rank_tests.hpp"
#include "ui/background_run.hpp"
#include "ui/icons.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/sample_sheet_page.hpp"

namespace tallymere::ui {

namespace {

// Buttons are 2 px taller than labels and pickers and start 1 px higher, so both share one centre
// line: 12 + 26/2 = 25 and 11 + 28/2 = 25.
constexpr int kTop = 12, kHeight = 26, kButtonTop = 11, kButtonHeight = 28, kPickerWidth = 68;

// Placed by hand, not by a layout: adjustSize runs first so that the width kept in setGeometry is
// that of the caption, while the height is the common row height.
QLabel* titleLabel(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->adjustSize();
    label->setGeometry(left, kTop, label->width(), kHeight);
    return label;
}

QComboBox* columnPicker(QWidget* parent, const char* name, int left) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->setEditable(false);
    picker->setMaxVisibleItems(12);
    // Styles that open a non-editable combo box like a menu ignore the visible item limit; this
    // makes them use a scrolling list, so the 12 above takes effect.
    picker->setStyleSheet("combobox-popup: 0;");
    picker->setGeometry(left, kTop, kPickerWidth, kHeight);
    return picker;
}

// The columns of the H test: from the first chosen to the second.
std::vector<ColumnChoice> kwChoices(const ColumnChoice& first, const ColumnChoice& second) {
    // Columns 2 and 4 give C2, C3 and C4; a first column to the right of the second gives an empty
    // list.
    std::vector<ColumnChoice> choices;
    for (int c = first.column; c <= second.column; ++c) choices.push_back({c, "C" + std::to_string(c)});
    return choices;
}

// The delay before the progress dialog of a simulation shows.
constexpr int kProgressDelayMs = 300;

// Column numbers count from 1, picker indexes from 0. A picker with nothing selected has index −1
// and so yields column 0 with an empty name.
ColumnChoice choiceOf(const QComboBox* picker) {
    return {picker->currentIndex() + 1, picker->currentText().toStdString()};
}

// Where the title page's controls stand in each test: the value label and
// edit (−1: hidden), the captions of the two picker labels ("" hides the
// second picker).
struct BandLayout {
    // chooseMode tests just the sign of this; the label and edit keep the places the constructor
    // gave them.
    int valueLeft;
    const char* label1;
    const char* label2;
};
// Indexed by the numeric value of Mode, as are modes_ and the names and captions in the
// constructor, so the order must change in all of them together.
constexpr BandLayout kLayouts[4] = {
    {2, "变量", ""},
    {-1, "变量1", "变量2"},
    {-1, "变量1", "变量2"},
    {-1, "从", "至"},
};

}  // namespace

// The page owns the object and is searched for it by the name the constructor sets, so repeated
// calls return the same bands and the strips are added once.
RankTestBands& RankTestBands::of(SampleSheetPage& page) {
    if (auto* bands = page.findChild<RankTestBands*>("rankTestBands", Qt::FindDirectChildrenOnly)) return *bands;
    return *new RankTestBands(page);
}

RankTestBands::RankTestBands(SampleSheetPage& page) : QObject(&page), page_(page) {
    setObjectName("rankTestBands");
    const char* names[4] = {"fhzhjy", "pdfhzhjy", "lybzhjy", "kwjy"};
    const char* captions[4] = {"符号秩检验", "配对符号秩检验", "两样本秩和检验", "多样本秩和检验"};
    for (int m = 0; m < 4; ++m)
        modes_[m] = makeNamedAction(&page, names[m], captions[m], [this, m] { enter(static_cast<Mode>(m)); });
    compute_ = makeNamedAction(&page, "jszhjy", "计算秩和检验", [this] { compute(); });
    setComputeKey(compute_);
    QAction* clear = makeNamedAction(&page, "qczhjy", "清除", [this] { page_.qcgrid3Execute(); });

    auto* toolPage = new QWidget;
    toolPage->setObjectName("zhjytoolbarPage");
    auto* row = new QHBoxLayout(toolPage);
    row->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(toolPage);
    bar->setObjectName("zhjyToolBar");
    bar->setMovable(false);
    bar->setIconSize({32, 32});
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction* mode : modes_) {
        bar->addAction(mode);
        bar->widgetForAction(mode)->setFixedSize(150, 32);
    }
    row->addWidget(bar);
    row->addStretch();

    auto* title = new QWidget;
    title->setObjectName("zhjytitlePage");
    valueLabel_ = titleLabel(title, "zhjyLabel1", "检验值", 2);
    value_ = new QLineEdit("0", title);
    value_->setObjectName("zhjyEdit1");
    value_->setGeometry(56, kTop, 88, kHeight);
    // Enter in the value edit takes the same path as the button and the compute key.
    connect(value_, &QLineEdit::returnPressed, this, &RankTestBands::compute);
    label1_ = titleLabel(title, "zhjyLabel2", "变量1", 150);
    picker1_ = columnPicker(title, "zhjyComboBox1", 200);
    label2_ = titleLabel(title, "zhjyLabel3", "变量2", 280);
    picker2_ = columnPicker(title, "zhjyComboBox2", 330);
    computeButton_ = makeActionButton(title, "jszhjyButton1", compute_);
    computeButton_->setGeometry(420, kButtonTop, 110, kButtonHeight);
    clearButton_ = makeActionButton(title, "qczhjyButton1", clear);
    clearButton_->setGeometry(540, kButtonTop, 70, kButtonHeight);

    index_ = page.addTestBands(toolPage, title);
}

// Refilling picks up the present column names and resets the choice. The index is capped at the
// last column: the multi-sample test wants index 2, but two columns give min(2, 1) = 1, and no
// columns give −1, no selection.
void RankTestBands::enter(Mode mode) {
    const QStringList columns = page_.columnNames();
    const auto refill = [&](QComboBox* picker, int chosen) {
        picker->clear();
        picker->addItems(columns);
        picker->setCurrentIndex(std::min(chosen, static_cast<int>(columns.size()) - 1));
    };
    refill(picker1_, 0);
    refill(picker2_, mode == Mode::KruskalWallis ? 2 : 1);
    chooseMode(mode);
    page_.enterTestBands(index_);
}

void RankTestBands::chooseMode(Mode mode) {
    mode_ = mode;
    const int m = static_cast<int>(mode);
    const QIcon marker = markerIcon();
    for (int i = 0; i < 4; ++i) modes_[i]->setIcon(i == m ? marker : QIcon());
    const BandLayout& at = kLayouts[m];
    const bool withValue = at.valueLeft >= 0;
    valueLabel_->setVisible(withValue);
    value_->setVisible(withValue);
    // Without the value edit the row moves left: the first label goes from 150 to 10 and its
    // picker from 200 to 60, with the second pair at 140 and 190.
    const int left = withValue ? 150 : 10;
    label1_->setText(at.label1);
    label1_->adjustSize();
    label1_->setGeometry(left, kTop, label1_->width(), kHeight);
    picker1_->move(left + 50, kTop);
    const bool second = *at.label2 != '\0';
    label2_->setVisible(second);
    picker2_->setVisible(second);
    if (second) {
        label2_->setText(at.label2);
        label2_->adjustSize();
        label2_->setGeometry(left + 130, kTop, label2_->width(), kHeight);
        picker2_->move(left + 180, kTop);
    }
}

// The controls are copied into locals first, so the whole computation works from one set of
// choices.
void RankTestBands::compute() {
    const ColumnChoice first = choiceOf(picker1_), second = choiceOf(picker2_);
    const Mode mode = mode_;
    const std::string value = value_->text().toStdString();
    if (mode == Mode::KruskalWallis && first.column <= second.column) {
        // Read on the window's thread; a simulated p goes to a worker thread,
        // anything else (and every refusal) takes the usual way below.
        std::vector<Sample> samples;
        try {
            // An error here is dropped on purpose: the empty list leads to computeOnSheet below,
            // which gathers again and meets the same error there.
            samples = gatherKruskalWallis(page_.committedCells(), kwChoices(first, second));
        } catch (const std::exception&) {
            samples.clear();
        }
        if (!samples.empty() && kruskalWallisSimulates(samples)) {
            simulateKruskalWallis(std::move(samples), page_.sheetDecimals());
            return;
        }
    }
    page_.computeOnSheet([&](const TextGrid& sheet, const DecimalSettings& dec) -> std::string {
        switch (mode) {
            case Mode::Signed:
            case Mode::Paired: {
                const bool paired = mode == Mode::Paired;
                return renderSignedRank(analyseSignedRank(
                    gatherSignedRank(sheet, paired ? SignedRankMode::Paired : SignedRankMode::OneSample, first, second,
                                     value),
                    dec));
            }
            case Mode::Sum: {
                auto samples = gatherTwoSamples(sheet, first, second);
                if (!samples) throw CheckError("所选的列没有数据。");
                return renderRankSum(analyseRankSum(samples->first, samples->second, dec));
            }
            // Leaves the switch for the code after it, which also receives a reversed column
            // range, since the block above skips that case.
            case Mode::KruskalWallis: break;
        }
        if (second.column < first.column) throw CheckError("多样本秩和检验的列应从左到右选择。");
        return renderKruskalWallis(analyseKruskalWallis(gatherKruskalWallis(sheet, kwChoices(first, second)), dec));
    });
}

// Takes the samples by value, so the worker never reads the sheet. The counter is shared between
// the worker and the dialog's timer and lives until both have let go of it.
void RankTestBands::simulateKruskalWallis(std::vector<Sample> samples, const DecimalSettings& dec) {
    if (progress_) progress_->deleteLater();
    auto done = std::make_shared<std::atomic<long long>>(0);
    QProgressDialog* progress =
        newProgressDialog(page_.window(), QString("正在计算蒙特卡罗模拟p值(%1万次)…").arg(kRankSimulations / 10000),
                          "kwSimulationProgress", kProgressDelayMs, 100);
    progress_ = progress;
    // Being a child of the dialog, the timer stops when the dialog is deleted.
    auto* ticks = new QTimer(progress);
    BackgroundRun* runner = BackgroundRun::of(&page_);
    connect(ticks, &QTimer::timeout, progress, [progress, done, runner = QPointer<BackgroundRun>(runner)] {
        // A run dropped without its report (the page was left) takes its dialog along.
        if (!runner || !runner->running()) progress->deleteLater();
        // Multiplied before dividing, since integer division would otherwise stay at 0 until the
        // end; a quarter of the runs shows 25. Relaxed order is enough for a number that is just
        // displayed.
        progress->setValue(static_cast<int>(done->load(std::memory_order_relaxed) * 100 / kRankSimulations));
    });
    ticks->start(100);
    connect(progress, &QProgressDialog::canceled, this, [this, runner, progress] {
        runner->stop();
        progress->deleteLater();
        showStatusMessage(&page_, "已取消多样本秩和检验的模拟计算，报告未更新。");
    });
    runner->start([this, samples = std::move(samples), dec, done](std::stop_token stop) -> BackgroundRun::Finish {
        std::string report;
        std::exception_ptr error;
        try {
            report = renderKruskalWallis(analyseKruskalWallis(samples, dec, {std::move(stop), done.get()}));
        } catch (const RankStopped&) {
            // A stopped run hands back an empty finish, so it has no report or error to show.
            return {};
        } catch (...) {
            // Kept for the window's thread, where runGuarded can show it; a message box must not
            // be opened from the worker.
            error = std::current_exception();
        }
        // On the window's thread, only while this run is the page's current one.
        return [this, report, error] {
            // The dialog goes first, so it does not linger behind an error box or the new report.
            if (progress_) progress_->deleteLater();
            runGuarded(&page_, [&] {
                if (error) std::rethrow_exception(error);
                page_.showReport(report);
            });
        };
    });
}

}  // namespace tallymere::ui
