/*
 * Builds five input pages that compute statistics from a 2x2 table or from a chi-square value.
 * Each constructor lays out its edits and ties one action to the compute button and one chain to
 * the typed-in edits, so that Enter in the last of them clicks that button. The compute methods of
 * the table pages check for empty edits, read the numbers into FourFoldCells, write the derived
 * cells and totals back, and pass a report to the pane. The p-value page writes only to its own
 * edit. Edits are often looked up by name, so constructor, firstEdit and compute method must agree
 * on the names.
 */
#include "ui/fourfold_pages.hpp"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "base/numbers.hpp"
#include "report/document.hpp"
#include "stats/fourfold.hpp"
#include "stats/kernels.hpp"
#include "ui/messages.hpp"
#include "ui/report_pane.hpp"

namespace tallymere::ui {

namespace {

// Shown by the four-cell and Fisher pages, which each pass it twice. It tells the user that fields
// word this differently and that here the two outcomes of a sample are called occurred and not
// occurred.
const QString kOccurrenceHint = "不同行业名词表述略有差异，本软件使用发生数未发生数表示样本的二分类形式。";

// One place in a table: a null edit leaves it blank, and an empty letter goes with edits that have
// no a to d name, such as totals.
struct Cell {
    QLineEdit* edit = nullptr;
    QString letter;
};

// The tables of the count and rate pages: column titles across the top
// (first one the corner), row titles down the left, and the cells.
LinedTable* buildTable(QWidget* parent, const QStringList& columns, const QStringList& rows,
                       const std::vector<std::vector<Cell>>& cells) {
    auto* table = new LinedTable(parent);
    QGridLayout* g = table->grid();
    for (int c = 0; c < columns.size(); ++c) g->addWidget(table->header(columns[c]), 0, c);
    for (int r = 0; r < rows.size(); ++r) {
        g->addWidget(table->header(rows[r]), r + 1, 0);
        // Grid row 0 and column 0 hold the titles, hence the + 1: cells[2][1] lands at grid
        // position (3, 2). The index is not checked, so cells needs at least as many rows as there
        // are row titles.
        for (std::size_t c = 0; c < cells[static_cast<std::size_t>(r)].size(); ++c) {
            const Cell& cell = cells[static_cast<std::size_t>(r)][c];
            QWidget* w = cell.edit ? table->namedCell(cell.edit, cell.letter) : new QWidget(table);
            g->addWidget(w, r + 1, static_cast<int>(c) + 1);
        }
    }
    return table;
}

}  // namespace

// ---- four cells ------------------------------------------------------------

FourCellPage::FourCellPage(const PageServices& services, QWidget* parent) : InputPage("sgbPage0", services, parent) {
    // The table creates the edits from this name prefix; firstEdit() relies on it when it asks for
    // sgbgsEdit1.
    table_ = addFourFoldTable("sgbgsEdit", {"发生数", "未发生数", "样本数"}, {"一", "二", "合计"},
                              {kOccurrenceHint, kOccurrenceHint});
    QLineEdit *a = table_->a(), *b = table_->b(), *c = table_->c(), *d = table_->d();
    QAction* compute = makeComputeAction(this, "jssgbgs", "计算四格表格式", [this] { jssgbgsExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jssgbgsbutton1", compute);
    QToolButton* clear = makeButton(this, "qcsgbgsbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &FourCellPage::qcsgbgsbutton1Click);
    makePagePanel(this, "sgbpanel1", 400, 298, "四格表格式计算卡方", table_, {computeButton, clear});

    auto* chain = new EditChain({a, b, c, d}, this);
    // The pointers are captured by value because the handler runs long after the constructor's
    // locals are gone. Focus moves before the click, so the user is back at a even when the
    // computation returns early.
    chain->setOnLastEnter([a, computeButton] {
        a->setFocus();
        computeButton->click();
    });
}

void FourCellPage::jssgbgsExecute() {
    QLineEdit *a = table_->a(), *b = table_->b(), *c = table_->c(), *d = table_->d();
    // Checked before the pane is cleared, so an incomplete table leaves the previous report
    // standing. The count and rate pages clear first.
    if (anyEmpty({a, b, c, d})) return;
    pane()->clearjg();
    runGuarded(this, [&] {
        const FourFoldCells t{numberIn(a), numberIn(b), numberIn(c), numberIn(d)};
        // Order: the two row totals, the two column totals, the grand total. Cells 10, 20, 30, 40
        // give 30, 70, 40, 60, 100.
        table_->showTotals({t.a + t.b, t.c + t.d, t.a + t.c, t.b + t.d, t.a + t.b + t.c + t.d});
        pane()->setjg(sgbkf(t, decimals()));
        a->setFocus();
    });
}

void FourCellPage::qcsgbgsbutton1Click() { clearAll(ClearPane::After, true); }

// ---- counts ----------------------------------------------------------------

namespace {
// Leaving a count edit by the keyboard: the count may not exceed its row's sample size.
bool countFits(const QLineEdit* count, const QLineEdit* size, QWidget* parent) {
    // An empty count passes, so the user can move on and fill it in later; the compute method does
    // its own check for empty edits.
    if (count->text().isEmpty()) return true;
    const long double x = numberIn(count);
    // Equality is allowed: 10 of 10 passes, 12 of 10 is refused with a message.
    if (x > numberIn(size)) {
        showError(parent, "发生数大于样本数");
        return false;
    }
    return true;
}

// The same kind of check for a rate in percent: empty and exactly 100 pass, 100.5 is refused.
bool rateFits(const QLineEdit* rate, QWidget* parent) {
    if (rate->text().isEmpty()) return true;
    if (numberIn(rate) > 100) {
        showError(parent, "发生率大于100％");
        return false;
    }
    return true;
}
}  // namespace

CountPage::CountPage(const PageServices& services, QWidget* parent) : InputPage("sgbPage1", services, parent) {
    auto e = [this](const char* name, bool ro = false) { return addEdit(name, ro); };
    // Numbers run along the rows, so a is fssgsEdit2 and c is fssgsEdit5. Edits passed true are
    // results, which jsfssgsExecute fills in.
    QLineEdit *n1 = e("fssgsEdit1"), *a = e("fssgsEdit2"), *b = e("fssgsEdit3", true);
    QLineEdit *n2 = e("fssgsEdit4"), *c = e("fssgsEdit5"), *d = e("fssgsEdit6", true);
    QLineEdit *n = e("fssgsEdit7", true), *ac = e("fssgsEdit8", true), *bd = e("fssgsEdit9", true);
    LinedTable* table =
        buildTable(this, {"", "样本数", "发生数", "未发生数"}, {"一", "二", "合计"},
                   {{{n1, ""}, {a, "a"}, {b, "b"}}, {{n2, ""}, {c, "c"}, {d, "d"}}, {{n, ""}, {ac, ""}, {bd, ""}}});
    QAction* compute = makeComputeAction(this, "jsfssgs", "计算发生数格式", [this] { jsfssgsExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jsfssgsbutton1", compute);
    QToolButton* clear = makeButton(this, "qcfssgsbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &CountPage::qcfssgsbutton1Click);
    makePagePanel(this, "sgbpanel2", 400, 298, "发生数格式计算卡方", table, {computeButton, clear});

    // Only the typed-in edits are in the chain; the derived cells and totals are skipped.
    auto* chain = new EditChain({n1, a, n2, c}, this);
    chain->setLeaveCheck(a, [=, this] { return countFits(a, n1, this); });
    chain->setLeaveCheck(c, [=, this] { return countFits(c, n2, this); });
    chain->setOnLastEnter([n1, computeButton] {
        n1->setFocus();
        computeButton->click();
    });
}

void CountPage::jsfssgsExecute() {
    pane()->clearjg();
    QLineEdit *n1 = edit("fssgsEdit1"), *a = edit("fssgsEdit2"), *n2 = edit("fssgsEdit4"), *c = edit("fssgsEdit5");
    if (anyEmpty({n1, n2, a, c})) return;
    runGuarded(this, [&] {
        const long double size1 = numberIn(n1), count1 = numberIn(a);
        // Returns without a message, since the leave check is what reports this; the pane stays
        // cleared. The negated form also turns away a NaN, for which every comparison is false.
        if (!(count1 <= size1)) return;
        const long double size2 = numberIn(n2), count2 = numberIn(c);
        if (!(count2 <= size2)) return;
        const FourFoldCells t = cellsFromCounts(size1, count1, size2, count2);
        // Only b and d are written back, as a and c are what the user typed. With sizes 50 and 40
        // the grand total below is 90.
        setNumber(edit("fssgsEdit3"), t.b);
        setNumber(edit("fssgsEdit6"), t.d);
        setNumber(edit("fssgsEdit7"), size1 + size2);
        setNumber(edit("fssgsEdit8"), t.a + t.c);
        setNumber(edit("fssgsEdit9"), t.b + t.d);
        pane()->setjg(sgbkf(t, decimals()));
        n1->setFocus();
    });
}

void CountPage::qcfssgsbutton1Click() { clearAll(ClearPane::After, true); }

// ---- rates -----------------------------------------------------------------

RatePage::RatePage(const PageServices& services, QWidget* parent) : InputPage("sgbPage2", services, parent) {
    auto e = [this](const char* name, bool ro = false) { return addEdit(name, ro); };
    QLineEdit *n1 = e("fslgsEdit1"), *r1 = e("fslgsEdit2"), *a = e("fslgsEdit3", true), *b = e("fslgsEdit4", true);
    QLineEdit *n2 = e("fslgsEdit5"), *r2 = e("fslgsEdit6"), *c = e("fslgsEdit7", true), *d = e("fslgsEdit8", true);
    QLineEdit *n = e("fslgsEdit9", true), *ac = e("fslgsEdit10", true), *bd = e("fslgsEdit11", true);
    // The total row has a null edit under the rate column: two rates do not add up to a total, so
    // that place stays blank.
    LinedTable* table = buildTable(this, {"", "样本数", "发生率(%)", "发生数", "未发生数"}, {"一", "二", "合计"},
                                   {{{n1, ""}, {r1, ""}, {a, "a"}, {b, "b"}},
                                    {{n2, ""}, {r2, ""}, {c, "c"}, {d, "d"}},
                                    {{n, ""}, {nullptr, ""}, {ac, ""}, {bd, ""}}});
    QAction* compute = makeComputeAction(this, "jsfslgs", "计算发生率格式", [this] { jsfslgsExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jsfslgsbutton1", compute);
    QToolButton* clear = makeButton(this, "qcfslgsbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &RatePage::qcfslgsbutton1Click);
    makePagePanel(this, "sgbpanel3", 460, 298, "发生率格式计算卡方", table, {computeButton, clear});

    auto* chain = new EditChain({n1, r1, n2, r2}, this);
    chain->setLeaveCheck(r1, [=, this] { return rateFits(r1, this); });
    chain->setLeaveCheck(r2, [=, this] { return rateFits(r2, this); });
    chain->setOnLastEnter([n1, computeButton] {
        n1->setFocus();
        computeButton->click();
    });
}

void RatePage::jsfslgsExecute() {
    pane()->clearjg();
    QLineEdit *n1 = edit("fslgsEdit1"), *n2 = edit("fslgsEdit5"), *r1 = edit("fslgsEdit2"), *r2 = edit("fslgsEdit6");
    if (anyEmpty({n1, n2, r1, r2})) return;
    runGuarded(this, [&] {
        const long double rate1 = numberIn(r1);
        // As on the count page, a rate over 100 or a NaN ends the computation without a message.
        if (!(rate1 <= 100)) return;
        const long double rate2 = numberIn(r2);
        if (!(rate2 <= 100)) return;
        const long double size1 = numberIn(n1), size2 = numberIn(n2);
        // The rates go in as percentages, just as typed, not as fractions.
        const FourFoldCells t = cellsFromRates(size1, rate1, size2, rate2);
        setNumber(edit("fslgsEdit3"), t.a);
        // fslgsEdit7 is c, not b: the numbers run along the rows, and b is fslgsEdit4.
        setNumber(edit("fslgsEdit7"), t.c);
        setNumber(edit("fslgsEdit4"), t.b);
        setNumber(edit("fslgsEdit8"), t.d);
        setNumber(edit("fslgsEdit9"), size1 + size2);
        setNumber(edit("fslgsEdit10"), t.a + t.c);
        setNumber(edit("fslgsEdit11"), t.b + t.d);
        pane()->setjg(sgbkf(t, decimals()));
        n1->setFocus();
    });
}

void RatePage::qcfslgsbutton1Click() { clearAll(ClearPane::After, true); }

// ---- Fisher ----------------------------------------------------------------

FisherPage::FisherPage(const PageServices& services, QWidget* parent) : InputPage("fisherPage4", services, parent) {
    table_ = addFourFoldTable("fisherEdit", {"发生数", "未发生数", "样本数"}, {"一", "二", "合计"},
                              {kOccurrenceHint, kOccurrenceHint});
    QLineEdit *a = table_->a(), *b = table_->b(), *c = table_->c(), *d = table_->d();
    QAction* compute = makeComputeAction(this, "jszjgl", "计算直接概率", [this] { jszjglExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jsfisherbutton1", compute);
    computeButton->setToolTip("Fisher检验只适用于整数，如果是小数则四舍五入成整数计算。");
    QToolButton* clear = makeButton(this, "qcfisherbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &FisherPage::qcfisherbutton1Click);
    makePagePanel(this, "fisherpanel1", 400, 298, "Fisher精确检验", table_, {computeButton, clear});

    auto* chain = new EditChain({a, b, c, d}, this);
    // Unlike the other pages, focus is not moved first; jszjglExecute moves it to a once the
    // report is shown.
    chain->setOnLastEnter([computeButton] { computeButton->click(); });
}

void FisherPage::jszjglExecute() {
    pane()->clearjg();
    QLineEdit *a = table_->a(), *b = table_->b(), *c = table_->c(), *d = table_->d();
    if (emptyReportIfIncomplete({a, b, c, d})) return;
    runGuarded(this, [&] {
        const FourFoldCells t{numberIn(a), numberIn(b), numberIn(c), numberIn(d)};
        // The totals of the cells as the test counts them: rounded to whole numbers.
        const long long wa = wholeCount(t.a), wb = wholeCount(t.b), wc = wholeCount(t.c), wd = wholeCount(t.d);
        auto whole = [](long long x) { return static_cast<long double>(x); };
        // Adds the rounded cells instead of rounding the sums, so the totals match the counts
        // tested: 1.6 and 1.6 count as 2 + 2 = 4, though their sum 3.2 would round to 3.
        table_->showTotals({whole(wa + wb), whole(wc + wd), whole(wa + wc), whole(wb + wd), whole(wa + wb + wc + wd)});
        // The cells are passed as typed; the rounded values above serve only the totals.
        pane()->setjg(jszjgl(t, decimals()).report);
        a->setFocus();
    });
}

void FisherPage::qcfisherbutton1Click() { clearAll(ClearPane::After, true); }

// ---- chi-square p ----------------------------------------------------------

ChiSquarePPage::ChiSquarePPage(const PageServices& services, QWidget* parent)
    : InputPage("kfpzPage5", services, parent) {
    QLineEdit *chi = addEdit("kfpzEdit1", false, 90), *df = addEdit("kfpzEdit2", false, 90);
    QLineEdit* p = addEdit("kfpzEdit3", true, 90);
    // Lets the result edit take the focus, which the last Enter below gives it.
    p->setFocusPolicy(Qt::StrongFocus);
    auto* table = new LinedTable(this);
    const QString labels[] = {"卡方值：", "自由度：", "p值："};
    QLineEdit* edits[] = {chi, df, p};
    for (int r = 0; r < 3; ++r) {
        table->grid()->addWidget(table->header(labels[r]), r, 0);
        table->grid()->addWidget(table->namedCell(edits[r], ""), r, 1);
    }
    QAction* compute = makeComputeAction(this, "jskfpz", QString(), [this] { jskfpzExecute(); });
    QToolButton* computeButton = makeActionButton(this, "kfpzButton1", compute);
    QToolButton* clear = makeButton(this, "kfpzButton2", "清除");
    connect(clear, &QToolButton::clicked, this, &ChiSquarePPage::kfpzButton2Click);
    makePagePanel(this, "kfpzPanel1", 360, 240, QString(), table, {computeButton, clear});

    auto* chain = new EditChain({chi, df}, this);
    chain->setOnLastEnter([p, computeButton] {
        p->setFocus();
        computeButton->click();
    });
    // p is not in the chain, so this filter supplies its way back up.
    p->installEventFilter(this);
}

bool ChiSquarePPage::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, which is valid only for key events.
    if (watched == edit("kfpzEdit3") && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up) {
        edit("kfpzEdit2")->setFocus();
        // Marks the key as handled, so the edit does not see it too; other events go on to
        // InputPage.
        return true;
    }
    return InputPage::eventFilter(watched, event);
}

void ChiSquarePPage::jskfpzExecute() {
    runGuarded(this, [&] {
        const int p_dec = decimals().p_dec;
        // Takes the texts of the edits, not numbers, and has no check for empty ones here. The
        // same p_dec goes to the calculation and to the formatting.
        const long double p = jskfpz(textOf(edit("kfpzEdit1")), textOf(edit("kfpzEdit2")), p_dec);
        edit("kfpzEdit3")->setText(QString::fromStdString(report::pValueText(p, p_dec)));
    });
}

// The pane is left alone, as this page never writes to it.
void ChiSquarePPage::kfpzButton2Click() { clearAll(ClearPane::No, false); }

}  // namespace tallymere::ui
