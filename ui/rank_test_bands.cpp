#include "ui/rank_test_bands.hpp"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "base/errors.hpp"
#include "stats/rank_tests.hpp"
#include "ui/icons.hpp"
#include "ui/page_kit.hpp"
#include "ui/sample_sheet_page.hpp"

namespace tallymere::ui {

namespace {

constexpr int kTop = 12, kHeight = 26, kButtonTop = 11, kButtonHeight = 28, kPickerWidth = 68;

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
    picker->setStyleSheet("combobox-popup: 0;");
    picker->setGeometry(left, kTop, kPickerWidth, kHeight);
    return picker;
}

ColumnChoice choiceOf(const QComboBox* picker) {
    return {picker->currentIndex() + 1, picker->currentText().toStdString()};
}

// Where the title page's controls stand in each test: the value label and
// edit (−1: hidden), the captions of the two picker labels ("" hides the
// second picker).
struct BandLayout {
    int valueLeft;
    const char* label1;
    const char* label2;
};
constexpr BandLayout kLayouts[4] = {
    {2, "变量", ""},
    {-1, "变量1", "变量2"},
    {-1, "变量1", "变量2"},
    {-1, "从", "至"},
};

}  // namespace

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

void RankTestBands::compute() {
    const ColumnChoice first = choiceOf(picker1_), second = choiceOf(picker2_);
    const Mode mode = mode_;
    const std::string value = value_->text().toStdString();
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
            case Mode::KruskalWallis: break;
        }
        if (second.column < first.column) throw CheckError("多样本秩和检验的列应从左到右选择。");
        std::vector<ColumnChoice> choices;
        for (int c = first.column; c <= second.column; ++c) choices.push_back({c, "C" + std::to_string(c)});
        return renderKruskalWallis(analyseKruskalWallis(gatherKruskalWallis(sheet, choices), dec));
    });
}

}  // namespace tallymere::ui
