/*
 * Builds the page that runs a t test from typed means, standard deviations and sizes, and carries
 * a run from the edits to the report. The checked radio button is the only record of the mode.
 * Toggling it leads into setTwoSamples, which enables the edits that mode reads and rebuilds the
 * Enter chain over them, and Enter on the last one computes. A run gathers texts by mode, turns
 * them into numbers, analyses and renders them, while a refused entry moves the focus before its
 * exception travels on to runGuarded.
 */
#include "ui/summary_ttest_page.hpp"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "base/errors.hpp"
#include "stats/ttest.hpp"
#include "ui/messages.hpp"
#include "ui/report_pane.hpp"

namespace tallymere::ui {

namespace {

// The edits in reading order: mean, SD and size of sample 1, the same of
// sample 2, then μ0; their index follows SummaryField.
constexpr std::array<const char*, 7> kEdits{"tjyhzEdit1", "tjyhzEdit2", "tjyhzEdit3", "tjyhzEdit4",
                                            "tjyhzEdit5", "tjyhzEdit6", "tjyhzEdit7"};
constexpr int kTestValue = static_cast<int>(SummaryField::TestValue);

// A field's name as the messages give it: with the sample's number when
// there are two samples.
std::string fieldName(SummaryField field, bool two) {
    static const char* const names[] = {"均数", "标准差", "样本量"};
    // Must come before the modulo below: the test value's index 6 gives 6 % 3 = 0 and would be
    // named as a mean.
    if (field == SummaryField::TestValue) return "检验值";
    const int i = static_cast<int>(field);
    // Index 4, the SD of sample 2, gives names[1] and the suffix "2", so "标准差2"; with one sample
    // no number is added.
    return std::string(names[i % 3]) + (two ? (i < 3 ? "1" : "2") : "");
}

}  // namespace

SummaryTTestPage::SummaryTTestPage(const PageServices& services, QWidget* parent)
    : InputPage("tjyhzPage2", services, parent) {
    std::array<QLineEdit*, 7> edits{};
    for (std::size_t i = 0; i < kEdits.size(); ++i) edits[i] = addEdit(kEdits[i], false, 90);

    auto* table = new LinedTable(this);
    QGridLayout* g = table->grid();
    g->addWidget(table->header(""), 0, 0);
    g->addWidget(table->header("样本1"), 0, 1);
    g->addWidget(table->header("样本2"), 0, 2);
    const QString rows[] = {"均数", "标准差", "样本量"};
    for (int r = 0; r < 3; ++r) {
        g->addWidget(table->header(rows[r]), r + 1, 0);
        g->addWidget(table->namedCell(edits[static_cast<std::size_t>(r)], ""), r + 1, 1);
        g->addWidget(table->namedCell(edits[static_cast<std::size_t>(r + 3)], ""), r + 1, 2);
    }
    g->addWidget(table->header("检验值μ0", "单样本t检验：总体均数的假设值"), 4, 0);
    g->addWidget(table->namedCell(edits[kTestValue], ""), 4, 1);

    oneSample_ = new QRadioButton("单样本(&D)", this);
    oneSample_->setObjectName("tjyhzRadioButton1");
    twoSamples_ = new QRadioButton("两独立样本(&G)", this);
    twoSamples_->setObjectName("tjyhzRadioButton2");
    auto* group = new QButtonGroup(this);
    group->addButton(oneSample_);
    group->addButton(twoSamples_);
    // Checked before the signals are connected, so no handler runs while the page is half built;
    // the call at the end of the constructor sets up the edits instead.
    oneSample_->setChecked(true);
    // A switch makes both buttons emit toggled, one off and one on; only the one turned on acts.
    connect(oneSample_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) setTwoSamples(false);
    });
    connect(twoSamples_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) setTwoSamples(true);
    });

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* choice = new QHBoxLayout;
    choice->addStretch();
    choice->addWidget(oneSample_);
    choice->addWidget(twoSamples_);
    choice->addStretch();
    column->addLayout(choice);
    column->addWidget(table);

    QAction* compute =
        makeComputeAction(this, "jstjyhz", "由均数、标准差和样本量计算t检验", [this] { jstjyhzExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jstjyhzButton1", compute);
    QToolButton* clear = makeButton(this, "qctjyhzButton1", "清除");
    connect(clear, &QToolButton::clicked, this, &SummaryTTestPage::qctjyhzButton1Click);
    makePagePanel(this, "tjyhzPanel1", 440, 330, "t检验(汇总数据)", body, {computeButton, clear});

    // Tab runs down sample 1, then sample 2, then μ0, then the buttons.
    setTabOrder(oneSample_, twoSamples_);
    QWidget* previous = twoSamples_;
    for (QLineEdit* e : edits) {
        setTabOrder(previous, e);
        previous = e;
    }
    setTabOrder(previous, computeButton);
    setTabOrder(computeButton, clear);

    setTwoSamples(false);
}

bool SummaryTTestPage::twoSamples() const { return twoSamples_->isChecked(); }

void SummaryTTestPage::setTwoSamples(bool two) {
    // The toggled signal is handled synchronously, so the nested call does the whole job first,
    // then this call repeats it with the same result.
    if (twoSamples_->isChecked() != two) (two ? twoSamples_ : oneSample_)->setChecked(true);  // comes back here
    std::vector<QLineEdit*> chain;
    for (std::size_t i = 0; i < kEdits.size(); ++i) {
        QLineEdit* e = edit(kEdits[i]);
        // One sample uses indices 0, 1, 2 and 6; two samples use 0 to 5.
        const bool used = i < 3 || (two ? i < static_cast<std::size_t>(kTestValue) : i == kTestValue);
        e->setEnabled(used);
        if (used) chain.push_back(e);
    }
    delete chain_;  // its event filters go with it
    chain_ = new EditChain(std::move(chain), this);
    chain_->setOnLastEnter([this] { jstjyhzExecute(); });
    // During construction the page is not visible yet, so the focus is left alone.
    if (isVisible()) firstEdit()->setFocus();
}

void SummaryTTestPage::jstjyhzExecute() {
    // Cleared before the input is checked, so a refused entry doesn't leave the previous report
    // standing beside it.
    pane()->clearjg();
    const bool two = twoSamples();
    runGuarded(this, [&] {
        const auto text = [&](SummaryField f) { return textOf(edit(kEdits[static_cast<std::size_t>(f)])); };
        TTestSummaryTexts texts;
        texts.mean = text(SummaryField::Mean);
        texts.sd = text(SummaryField::Sd);
        texts.n = text(SummaryField::N);
        // Disabled edits keep their text after a switch of mode, so only the texts of the current
        // mode are passed on.
        if (two) {
            texts.mean2 = text(SummaryField::Mean2);
            texts.sd2 = text(SummaryField::Sd2);
            texts.n2 = text(SummaryField::N2);
            texts.twoSamples = true;
        } else {
            texts.testValue = text(SummaryField::TestValue);
        }
        try {
            const TTestSummaryInput input = gatherTTestSummary(texts);
            pane()->setjg(renderTTest(analyseTTestSummary(input, decimals())));
            firstEdit()->setFocus();
        } catch (const SummaryFieldError& e) {
            edit(kEdits[static_cast<std::size_t>(e.field())])->setFocus();
            throw;
        } catch (const ConversionError& e) {
            // The first used edit that holds the text that is not a number
            // takes the focus, and the message names it.
            for (std::size_t i = 0; i < kEdits.size(); ++i)
                if (QLineEdit* f = edit(kEdits[i]); f->isEnabled() && textOf(f) == e.text()) {
                    f->setFocus();
                    // Thrown inside a handler, this skips the sibling catches and reaches
                    // runGuarded in place of the ConversionError.
                    throw CheckError(fieldName(static_cast<SummaryField>(i), two) + "：" + e.what());
                }
            throw;
        }
    });
}

void SummaryTTestPage::qctjyhzButton1Click() { clearAll(ClearPane::After, true); }

}  // namespace tallymere::ui
