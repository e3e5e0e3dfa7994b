#include "ui/fourfold_pages.hpp"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "base/numbers.hpp"
#include "stats/fourfold.hpp"
#include "stats/kernels.hpp"
#include "ui/messages.hpp"
#include "ui/report_pane.hpp"

namespace tallymere::ui {

namespace {

const QString kOccurrenceHint = "不同行业名词表述略有差异，本软件使用发生数未发生数表示样本的二分类形式。";

struct Cell {
    QLineEdit* edit = nullptr;
    QString letter;
};

// Lays out a table: column titles across the top (first one the corner),
// row titles down the left, and the cells.
LinedTable* buildTable(QWidget* parent, const QStringList& columns, const QStringList& hints, const QStringList& rows,
                       const std::vector<std::vector<Cell>>& cells) {
    auto* table = new LinedTable(parent);
    QGridLayout* g = table->grid();
    for (int c = 0; c < columns.size(); ++c) g->addWidget(table->header(columns[c], hints.value(c)), 0, c);
    for (int r = 0; r < rows.size(); ++r) {
        g->addWidget(table->header(rows[r]), r + 1, 0);
        for (std::size_t c = 0; c < cells[static_cast<std::size_t>(r)].size(); ++c) {
            const Cell& cell = cells[static_cast<std::size_t>(r)][c];
            QWidget* w = cell.edit ? table->namedCell(cell.edit, cell.letter) : new QWidget(table);
            g->addWidget(w, r + 1, static_cast<int>(c) + 1);
        }
    }
    return table;
}

}  // namespace

InputPage::InputPage(const char* name, const PageServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(name);
}

QLineEdit* InputPage::addEdit(const std::string& name, bool readOnly, int width) {
    QLineEdit* e = makeCellEdit(this, name.c_str(), readOnly, width);
    edits_[name] = e;
    return e;
}

QAction* InputPage::addComputeAction(const char* name, const QString& hint, std::function<void()> slot) {
    auto* action = new QAction("计算", this);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this, std::move(slot));
    return action;
}

bool InputPage::emptyReportIfIncomplete(std::initializer_list<QLineEdit*> inputs) {
    for (const QLineEdit* e : inputs)
        if (e->text().isEmpty()) {
            pane()->setjg(emptyReport());
            firstEdit()->setFocus();
            return true;
        }
    return false;
}

// ---- four cells ------------------------------------------------------------

FourCellPage::FourCellPage(const PageServices& services, QWidget* parent) : InputPage("sgbPage0", services, parent) {
    auto e = [this](const char* name, bool ro = false) { return addEdit(name, ro); };
    QLineEdit *a = e("sgbgsEdit1"), *b = e("sgbgsEdit2"), *ab = e("sgbgsEdit3", true);
    QLineEdit *c = e("sgbgsEdit4"), *d = e("sgbgsEdit5"), *cd = e("sgbgsEdit6", true);
    QLineEdit *ac = e("sgbgsEdit7", true), *bd = e("sgbgsEdit8", true), *n = e("sgbgsEdit9", true);
    LinedTable* table = buildTable(this, {"", "发生数", "未发生数", "样本数"}, {"", kOccurrenceHint, kOccurrenceHint},
                                   {"一", "二", "合计"},
                                   {{{a, "a"}, {b, "b"}, {ab, ""}}, {{c, "c"}, {d, "d"}, {cd, ""}}, {{ac, ""}, {bd, ""}, {n, ""}}});
    QAction* compute = addComputeAction("jssgbgs", "计算四格表格式", [this] { jssgbgsExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jssgbgsbutton1", compute);
    QToolButton* clear = makeButton(this, "qcsgbgsbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &FourCellPage::qcsgbgsbutton1Click);
    makePagePanel(this, "sgbpanel1", 400, 298, "四格表格式计算卡方", table, {computeButton, clear});

    auto* chain = new EditChain({a, b, c, d}, this);
    chain->setOnLastEnter([a, computeButton] {
        a->setFocus();
        computeButton->click();
    });
}

void FourCellPage::jssgbgsExecute() {
    QLineEdit *a = edit("sgbgsEdit1"), *b = edit("sgbgsEdit2"), *c = edit("sgbgsEdit4"), *d = edit("sgbgsEdit5");
    if (anyEmpty({a, b, c, d})) return;
    pane()->clearjg();
    runGuarded(this, [&] {
        const FourFoldCells t{numberIn(a), numberIn(b), numberIn(c), numberIn(d)};
        setNumber(edit("sgbgsEdit3"), t.a + t.b);
        setNumber(edit("sgbgsEdit6"), t.c + t.d);
        setNumber(edit("sgbgsEdit7"), t.a + t.c);
        setNumber(edit("sgbgsEdit8"), t.b + t.d);
        setNumber(edit("sgbgsEdit9"), t.a + t.b + t.c + t.d);
        pane()->setjg(sgbkf(t, decimals()));
        a->setFocus();
    });
}

void FourCellPage::qcsgbgsbutton1Click() {
    for (int i = 1; i <= 9; ++i) edit("sgbgsEdit" + std::to_string(i))->clear();
    firstEdit()->setFocus();
    pane()->clearjg();
}

// ---- counts ----------------------------------------------------------------

namespace {
// Leaving a count edit by the keyboard: the count may not exceed its row's sample size.
bool countFits(const QLineEdit* count, const QLineEdit* size, QWidget* parent) {
    if (count->text().isEmpty()) return true;
    const long double x = numberIn(count);
    if (x > numberIn(size)) {
        showMessage(parent, "发生数大于样本数");
        return false;
    }
    return true;
}

bool rateFits(const QLineEdit* rate, QWidget* parent) {
    if (rate->text().isEmpty()) return true;
    if (numberIn(rate) > 100) {
        showMessage(parent, "发生率大于100％");
        return false;
    }
    return true;
}
}  // namespace

CountPage::CountPage(const PageServices& services, QWidget* parent) : InputPage("sgbPage1", services, parent) {
    auto e = [this](const char* name, bool ro = false) { return addEdit(name, ro); };
    QLineEdit *n1 = e("fssgsEdit1"), *a = e("fssgsEdit2"), *b = e("fssgsEdit3", true);
    QLineEdit *n2 = e("fssgsEdit4"), *c = e("fssgsEdit5"), *d = e("fssgsEdit6", true);
    QLineEdit *n = e("fssgsEdit7", true), *ac = e("fssgsEdit8", true), *bd = e("fssgsEdit9", true);
    LinedTable* table = buildTable(this, {"", "样本数", "发生数", "未发生数"}, {}, {"一", "二", "合计"},
                                   {{{n1, ""}, {a, "a"}, {b, "b"}}, {{n2, ""}, {c, "c"}, {d, "d"}}, {{n, ""}, {ac, ""}, {bd, ""}}});
    QAction* compute = addComputeAction("jsfssgs", "计算发生数格式",
                                        [this] { jsfssgsExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jsfssgsbutton1", compute);
    QToolButton* clear = makeButton(this, "qcfssgsbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &CountPage::qcfssgsbutton1Click);
    makePagePanel(this, "sgbpanel2", 400, 298, "发生数格式计算卡方", table, {computeButton, clear});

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
        if (!(count1 <= size1)) return;
        const long double size2 = numberIn(n2), count2 = numberIn(c);
        if (!(count2 <= size2)) return;
        const FourFoldCells t = cellsFromCounts(size1, count1, size2, count2);
        setNumber(edit("fssgsEdit3"), t.b);
        setNumber(edit("fssgsEdit6"), t.d);
        setNumber(edit("fssgsEdit7"), size1 + size2);
        setNumber(edit("fssgsEdit8"), t.a + t.c);
        setNumber(edit("fssgsEdit9"), t.b + t.d);
        pane()->setjg(sgbkf(t, decimals()));
        n1->setFocus();
    });
}

void CountPage::qcfssgsbutton1Click() {
    for (int i = 1; i <= 9; ++i) edit("fssgsEdit" + std::to_string(i))->clear();
    firstEdit()->setFocus();
    pane()->clearjg();
}

// ---- rates -----------------------------------------------------------------

RatePage::RatePage(const PageServices& services, QWidget* parent) : InputPage("sgbPage2", services, parent) {
    auto e = [this](const char* name, bool ro = false) { return addEdit(name, ro); };
    QLineEdit *n1 = e("fslgsEdit1"), *r1 = e("fslgsEdit2"), *a = e("fslgsEdit3", true), *b = e("fslgsEdit4", true);
    QLineEdit *n2 = e("fslgsEdit5"), *r2 = e("fslgsEdit6"), *c = e("fslgsEdit7", true), *d = e("fslgsEdit8", true);
    QLineEdit *n = e("fslgsEdit9", true), *ac = e("fslgsEdit10", true), *bd = e("fslgsEdit11", true);
    LinedTable* table =
        buildTable(this, {"", "样本数", "发生率(%)", "发生数", "未发生数"}, {}, {"一", "二", "合计"},
                   {{{n1, ""}, {r1, ""}, {a, "a"}, {b, "b"}},
                    {{n2, ""}, {r2, ""}, {c, "c"}, {d, "d"}},
                    {{n, ""}, {nullptr, ""}, {ac, ""}, {bd, ""}}});
    QAction* compute = addComputeAction("jsfslgs", "计算发生率格式",
                                        [this] { jsfslgsExecute(); });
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
        if (!(rate1 <= 100)) return;
        const long double rate2 = numberIn(r2);
        if (!(rate2 <= 100)) return;
        const long double size1 = numberIn(n1), size2 = numberIn(n2);
        const FourFoldCells t = cellsFromRates(size1, rate1, size2, rate2);
        setNumber(edit("fslgsEdit3"), t.a);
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

void RatePage::qcfslgsbutton1Click() {
    for (int i = 1; i <= 11; ++i) edit("fslgsEdit" + std::to_string(i))->clear();
    firstEdit()->setFocus();
    pane()->clearjg();
}

// ---- Fisher ----------------------------------------------------------------

FisherPage::FisherPage(const PageServices& services, QWidget* parent) : InputPage("fisherPage4", services, parent) {
    auto e = [this](const char* name, bool ro = false) { return addEdit(name, ro); };
    QLineEdit *a = e("fisherEdit1"), *b = e("fisherEdit2"), *ab = e("fisherEdit3", true);
    QLineEdit *c = e("fisherEdit4"), *d = e("fisherEdit5"), *cd = e("fisherEdit6", true);
    QLineEdit *ac = e("fisherEdit7", true), *bd = e("fisherEdit8", true), *n = e("fisherEdit9", true);
    LinedTable* table = buildTable(this, {"", "发生数", "未发生数", "样本数"}, {"", kOccurrenceHint, kOccurrenceHint},
                                   {"一", "二", "合计"},
                                   {{{a, "a"}, {b, "b"}, {ab, ""}}, {{c, "c"}, {d, "d"}, {cd, ""}}, {{ac, ""}, {bd, ""}, {n, ""}}});
    QAction* compute = addComputeAction("jszjgl", "计算直接概率",
                                        [this] { jszjglExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jsfisherbutton1", compute);
    computeButton->setToolTip("Fisher检验只适用于整数，如果是小数则四舍五入成整数计算。");
    QToolButton* clear = makeButton(this, "qcfisherbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &FisherPage::qcfisherbutton1Click);
    makePagePanel(this, "fisherpanel1", 400, 298, "Fisher精确检验", table, {computeButton, clear});

    auto* chain = new EditChain({a, b, c, d}, this);
    chain->setOnLastEnter([computeButton] { computeButton->click(); });
}

void FisherPage::jszjglExecute() {
    pane()->clearjg();
    QLineEdit *a = edit("fisherEdit1"), *b = edit("fisherEdit2"), *c = edit("fisherEdit4"), *d = edit("fisherEdit5");
    if (emptyReportIfIncomplete({a, b, c, d})) return;
    runGuarded(this, [&] {
        const FourFoldCells t{numberIn(a), numberIn(b), numberIn(c), numberIn(d)};
        const long long wa = wholeCount(t.a), wb = wholeCount(t.b), wc = wholeCount(t.c), wd = wholeCount(t.d);
        setNumber(edit("fisherEdit3"), static_cast<long double>(wa + wb));
        setNumber(edit("fisherEdit6"), static_cast<long double>(wc + wd));
        setNumber(edit("fisherEdit7"), static_cast<long double>(wa + wc));
        setNumber(edit("fisherEdit8"), static_cast<long double>(wb + wd));
        setNumber(edit("fisherEdit9"), static_cast<long double>(wa + wb + wc + wd));
        pane()->setjg(jszjgl(t, decimals()).report);
        a->setFocus();
    });
}

void FisherPage::qcfisherbutton1Click() {
    for (int i = 1; i <= 9; ++i) edit("fisherEdit" + std::to_string(i))->clear();
    firstEdit()->setFocus();
    pane()->clearjg();
}

// ---- chi-square p ----------------------------------------------------------

ChiSquarePPage::ChiSquarePPage(const PageServices& services, QWidget* parent)
    : InputPage("kfpzPage5", services, parent) {
    QLineEdit *chi = addEdit("kfpzEdit1", false, 90), *df = addEdit("kfpzEdit2", false, 90);
    QLineEdit* p = addEdit("kfpzEdit3", true, 90);
    p->setFocusPolicy(Qt::StrongFocus);
    auto* table = new LinedTable(this);
    const QString labels[] = {"卡方值：", "自由度：", "p值："};
    QLineEdit* edits[] = {chi, df, p};
    for (int r = 0; r < 3; ++r) {
        table->grid()->addWidget(table->header(labels[r]), r, 0);
        table->grid()->addWidget(table->namedCell(edits[r], ""), r, 1);
    }
    auto* compute = new QAction("计算", this);
    compute->setObjectName("jskfpz");
    connect(compute, &QAction::triggered, this, &ChiSquarePPage::jskfpzExecute);
    QToolButton* computeButton = makeActionButton(this, "kfpzButton1", compute);
    QToolButton* clear = makeButton(this, "kfpzButton2", "清除");
    connect(clear, &QToolButton::clicked, this, &ChiSquarePPage::kfpzButton2Click);
    makePagePanel(this, "kfpzPanel1", 360, 240, QString(), table, {computeButton, clear});

    auto* chain = new EditChain({chi, df}, this);
    chain->setOnLastEnter([p, computeButton] {
        p->setFocus();
        computeButton->click();
    });
    p->installEventFilter(this);
}

bool ChiSquarePPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit("kfpzEdit3") && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up) {
        edit("kfpzEdit2")->setFocus();
        return true;
    }
    return InputPage::eventFilter(watched, event);
}

void ChiSquarePPage::jskfpzExecute() {
    runGuarded(this, [&] {
        const long double chi = numberIn(edit("kfpzEdit1"));
        const int df = parseInteger(textOf(edit("kfpzEdit2")));
        setNumber(edit("kfpzEdit3"), kf2p(df, chi, decimals().p_dec));
    });
}

void ChiSquarePPage::kfpzButton2Click() {
    for (const char* name : {"kfpzEdit1", "kfpzEdit2", "kfpzEdit3"}) edit(name)->clear();
}

}  // namespace tallymere::ui
