/*
 * Builds three input pages for chi-square tests and runs their computations: an independent row by
 * column table in three input formats, a paired four-fold table, and a square table of paired
 * categories. On the two grid pages, size edits and buttons lead to editGrid, which changes the
 * grid together with the controls that describe it. The compute actions clear the report pane,
 * pass the cells to the statistics functions and show the returned report. A totals row or column
 * is recognised by its 合计 label, which is how later edits tell it from data.
 */
#include "ui/contingency_pages.hpp"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/numbers.hpp"
#include "stats/fourfold.hpp"
#include "stats/paired.hpp"
#include "stats/rxc.hpp"
#include "stats/rxr.hpp"
#include "ui/background_run.hpp"
#include "ui/messages.hpp"
#include "ui/report_pane.hpp"
#include "ui/string_grid.hpp"

namespace tallymere::ui {

namespace {

const QString kGridHint = "非输入状态支持右键菜单及Ctrl+c与Ctrl+v复制粘贴快捷键";

QLabel* titleBar(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(titleFont());
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(30);
    return label;
}

// The text starts at 3 because both grid pages build their first grid with size 3; edit and grid
// have to agree from the start.
QLineEdit* sizeEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit("3", parent);
    edit->setObjectName(name);
    edit->setFixedWidth(40);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

}  // namespace

// ---- row by column -------------------------------------------------------------------

RxcPage::RxcPage(const PageServices& services, QWidget* parent) : FunctionPage("kfhclPage1", services, parent) {
    static const char* const items[6] = {"MenuItem21", "MenuItem22", "MenuItem23",
                                         "MenuItem24", "MenuItem25", "MenuItem26"};
    grid_ = new StringGrid("SGrid1", rxcGrid(RxcFormat::Table, 3, 3), "hclPopupMenu1", items, this);
    grid_->setCtrlEnterStep(true);
    grid_->allowResizeAndMove();  // header row and column frozen

    const char* names[3] = {"hclRadioButton1", "hclRadioButton2", "hclRadioButton3"};
    const QString captions[3] = {"行列表格式", "使用样本数、发生数格式", "使用样本数、发生率格式"};
    void (RxcPage::*clicks[3])() = {&RxcPage::hclRadioButton1Click, &RxcPage::hclRadioButton2Click,
                                    &RxcPage::hclRadioButton3Click};
    // The control strip: the formats, then the sizes and buttons on the right.
    auto* formats = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        format_[i] = new QRadioButton(captions[i], this);
        format_[i]->setObjectName(names[i]);
        readableIndicator(format_[i]);
        connect(format_[i], &QRadioButton::clicked, this, clicks[i]);
        formats->addWidget(format_[i]);
    }
    // setChecked does not emit clicked, so hclRadioButton1Click does not run while the page is
    // still being built.
    format_[0]->setChecked(true);
    formats->addStretch();
    auto* strip = new QHBoxLayout;
    strip->addStretch();

    rows_ = sizeEdit("hclEdit1", this);
    rowSpin_ = new UpDown("UpDown1", rows_, 0, 100, 3, this);
    connect(rowSpin_, &UpDown::clicked, this, &RxcPage::UpDown1Click);
    cols_ = sizeEdit("hclEdit2", this);
    colSpin_ = new UpDown("UpDown2", cols_, 0, 100, 3, this);
    connect(colSpin_, &UpDown::clicked, this, &RxcPage::UpDown2Click);
    QAction* compute = makeComputeAction(this, "jshcl", "计算行×列", [this] { jshclExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jshclbutton1", compute);
    QToolButton* clear = makeButton(this, "qchclbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &RxcPage::qchclbutton1Click);
    grid_->setComputeButton(computeButton);
    for (QWidget* w : std::initializer_list<QWidget*>{rows_, rowSpin_, new QLabel("行", this), cols_, colSpin_,
                                                      new QLabel("列", this), computeButton, clear})
        strip->addWidget(w);

    auto* column = new QVBoxLayout(this);
    column->addWidget(titleBar("独立样本行乘列资料卡方检验", this));
    column->addLayout(formats);
    column->addLayout(strip);
    column->addWidget(grid_, 1);
    column->addWidget(new QLabel(kGridHint, this));
    // Taken only now, as controls() reads the radio buttons and both edits. From here on shown_
    // describes the controls that go with the grid on screen.
    shown_ = controls();

    connect(rows_, &QLineEdit::editingFinished, this,
            [this] { applyTypedSize(rows_, shown_.rows, &RxcPage::UpDown1Click); });
    connect(cols_, &QLineEdit::editingFinished, this,
            [this] { applyTypedSize(cols_, shown_.cols, &RxcPage::UpDown2Click); });
    grid_->setPasteHandler([this](const std::string& text, PasteRule rule) { pasteBlock(text, rule); });
}

// editingFinished also comes when the edit merely loses the focus, and the click handlers empty
// the grid. So an unchanged number must end here: with 3 shown, leaving the edit on 3 or 03 keeps
// the data, while 4 goes on to the handler.
void RxcPage::applyTypedSize(QLineEdit* edit, const QString& shown, void (RxcPage::*click)()) {
    bool typedOk = false, shownOk = false;
    // toInt gives 0 for text that is no number, so both flags are needed: without them an
    // unreadable entry would pass for an unchanged 0. Such an entry goes on to the click handler.
    const int typed = edit->text().trimmed().toInt(&typedOk), before = shown.trimmed().toInt(&shownOk);
    if (typedOk && shownOk && typed == before) return;
    (this->*click)();
}

RxcPage::Controls RxcPage::controls() const {
    // The enum counts the formats from 1, Controls from 0, so that restore can use the value as an
    // index into format_.
    return {static_cast<int>(checkedFormat()) - 1, rows_->text(), cols_->text()};
}

// Puts the controls back without touching the grid: setChecked emits no clicked and setText no
// editingFinished, so none of the handlers that edit the grid are started by them.
void RxcPage::restore(const Controls& c) {
    format_[c.format]->setChecked(true);
    rows_->setText(c.rows);
    cols_->setText(c.cols);
    // The column count is the user's in the table format only.
    const bool table = c.format == 0;
    cols_->setEnabled(table);
    colSpin_->setEnabled(table);
    shown_ = c;
}

// Changes the grid and ties the matching control values to the change. The earlier values come
// from shown_ and not from the controls, because by now the user has already altered those: after
// a click from the table format to format 2 the radio button says format 2, while shown_ still
// says table. The last callable brings shown_ up to date and returns the step that restores these
// newer values. Grid changes that go with a format or size should come through here, or shown_
// falls behind.
void RxcPage::editGrid(const QString& text, const std::function<void(TextGrid&)>& change) {
    grid_->editAll(
        text, change, [this, before = shown_] { restore(before); },
        [this] {
            // The returned step holds its own copy, as shown_ moves on with the next edit.
            shown_ = controls();
            return [this, after = shown_] { restore(after); };
        });
}

RxcFormat RxcPage::checkedFormat() const {
    for (int i = 0; i < 3; ++i)
        if (format_[i]->isChecked()) return static_cast<RxcFormat>(i + 1);
    // Reached when no button is checked; the table format then applies.
    return RxcFormat::Table;
}

// The column titles of a format: every column in the table format, the two
// input columns in the others.
void RxcPage::setFormatHeaders(TextGrid& g, RxcFormat format) {
    // Column 0 holds the row labels and is not counted: a table grid of four columns gets titles
    // in columns 1 to 3.
    const int titled = format == RxcFormat::Table ? g.ColCount() - 1 : 2;
    for (int c = 1; c <= titled; ++c) g.setCell(c, 0, rxcColumnTitle(format, c));
}

// Renews the row numbers, and in the table format the column titles, but leaves the 合计 labels of
// an earlier computation. Overwriting them would turn the totals into ordinary data for the
// methods that look for this label.
void RxcPage::openPage() {
    TextGrid& g = grid_->grid();
    for (int r = 1; r < g.RowCount(); ++r)
        if (g.cell(0, r) != "合计") g.setCell(0, r, std::to_string(r));
    if (checkedFormat() == RxcFormat::Table)
        for (int c = 1; c < g.ColCount(); ++c)
            if (g.cell(c, 0) != "合计") g.setCell(c, 0, rxcColumnTitle(RxcFormat::Table, c));
    grid_->showGrid();
    grid_->setColumnWidth(0, 50);
    grid_->setFocus();
}

void RxcPage::jshclExecute() {
    pane()->clearjg();
    TextGrid& g = grid_->grid();
    // Format and decimals are read here, on the window's thread, and captured by value, so that
    // the worker has no need to touch the page's widgets.
    const RxcFormat format = checkedFormat();
    const DecimalSettings dec = decimals();
    if (dec.exact_p) {
        // The exact or simulated p can take seconds: off the window's thread.
        computeGridInBackground(
            this, grid_, [format, dec](TextGrid& copy, std::stop_token stop) { return jshcl(copy, format, dec, stop); },
            [this](const std::string& report) { pane()->setjg(report); });
        return;
    }
    BackgroundRun::of(this)->stop();  // a run still going belongs to the grid as it was
    runGuarded(this, [&] { pane()->setjg(jshcl(g, format, dec)); });
    grid_->showGrid();  // also what a stopped run wrote
}

// Sets the number of data rows and empties the old ones. A size below 2 is raised to 2 and written
// back to the edit, so an entered 1 gives a grid of three rows, titles included.
void RxcPage::UpDown1Click() {
    runGuarded(this, [&] {
        int n = gridSize(textOf(rows_));
        if (n < 2) {
            rows_->setText("2");
            n = 2;
        }
        editGrid("行数", [&](TextGrid& g) {
            // Runs over the old row count, before the resize, so a totals row is emptied and
            // numbered like the others.
            for (int r = 1; r < g.RowCount(); ++r) {
                g.clearRow(r);
                g.setCell(0, r, std::to_string(r));
            }
            g.setRowCount(n + 1);
            // Every row numbered, also those the larger count adds.
            for (int r = 1; r <= n; ++r) g.setCell(0, r, std::to_string(r));
        });
    });
}

void RxcPage::UpDown2Click() {
    runGuarded(this, [&] {
        int m = gridSize(textOf(cols_));
        if (m < 2) {
            cols_->setText("2");
            m = 2;
        }
        editGrid("列数", [&](TextGrid& g) {
            for (int c = 1; c < g.ColCount(); ++c) g.clearCol(c);
            g.setColCount(m + 1);
            // The two-column formats keep the column edit fixed at 2, so any other count belongs
            // to the table format. At exactly 2 the checked format has to decide which titles are
            // right.
            setFormatHeaders(g, m == 2 ? checkedFormat() : RxcFormat::Table);
        });
    });
}

// Returns to the table format and frees the column count again. The data stay; only the totals are
// removed, since they would otherwise count as one more row and column of data.
void RxcPage::hclRadioButton1Click() {
    if (!format_[0]->isChecked()) return;
    cols_->setEnabled(true);
    colSpin_->setEnabled(true);
    editGrid("行列表格式", [&](TextGrid& g) {
        if (g.cell(g.ColCount() - 1, 0) == "合计") g.deleteCol(g.ColCount() - 1);
        if (g.cell(0, g.RowCount() - 1) == "合计") g.deleteRow(g.RowCount() - 1);
        setFormatHeaders(g, RxcFormat::Table);  // columns added by formats 2 and 3 stay as data
    });
    grid_->setFocus();
}

void RxcPage::hclRadioButton2Click() {
    if (format_[1]->isChecked()) switchToTwoColumns(RxcFormat::Counts);
}

void RxcPage::hclRadioButton3Click() {
    if (format_[2]->isChecked()) switchToTwoColumns(RxcFormat::Rates);
}

// Formats 2 and 3 take two columns: the column count is fixed at 2, the grid
// is cut to the rows of the row edit, and earlier totals go.
void RxcPage::switchToTwoColumns(RxcFormat format) {
    // The edit is set before editGrid, while shown_ still holds the earlier count and format, so
    // both states are there to be recorded.
    cols_->setText("2");
    cols_->setEnabled(false);
    colSpin_->setEnabled(false);
    runGuarded(this, [&] {
        const int rows = gridSize(textOf(rows_));
        editGrid(format == RxcFormat::Counts ? "发生数格式" : "发生率格式", [&](TextGrid& g) {
            // The cut itself drops totals beyond the new size: with 3 in the row edit, three data
            // rows and a totals row (five with the titles) become four. The label checks below
            // deal with totals that are still in last place afterwards.
            g.setRowCount(rows + 1);
            g.setColCount(3);
            if (g.cell(g.ColCount() - 1, 0) == "合计") g.deleteCol(g.ColCount() - 1);
            if (g.cell(0, g.RowCount() - 1) == "合计") g.deleteRow(g.RowCount() - 1);
            setFormatHeaders(g, format);
        });
    });
    grid_->showGrid();
    grid_->setFocus();
}

void RxcPage::qchclbutton1Click() {
    pane()->clearjg();
    runGuarded(this, [&] {
        editGrid("清除", [&](TextGrid& g) {
            // Starts at column 0, so the row labels, a 合计 among them, are emptied with the data
            // and then written anew as plain numbers.
            for (int c = 0; c < g.ColCount(); ++c) g.clearCol(c);
            for (int r = 1; r < g.RowCount(); ++r) g.setCell(0, r, std::to_string(r));
            // No lower limit on this path: the sizes are whatever the edits hold.
            const int cols = gridSize(textOf(cols_)), rows = gridSize(textOf(rows_));
            g.setColCount(cols + 1);
            g.setRowCount(rows + 1);
            for (int r = 1; r <= rows; ++r) g.setCell(0, r, std::to_string(r));
            setFormatHeaders(g, checkedFormat());
            g.setFocus(1, 1);
        });
    });
    grid_->showGrid();
    grid_->setFocus();
}

// Pastes a block at the current cell and enlarges the grid when the block reaches past the data.
// With 3 by 3 data and the current cell in column 2, row 3, a block of two lines with three fields
// needs 3 - 1 + 2 = 4 rows and 2 - 1 + 3 = 4 columns, so the grid becomes 4 by 4. What lies beyond
// the largest size is reported once the rest has been pasted.
void RxcPage::pasteBlock(const std::string& text, PasteRule rule) {
    TextGrid& g = grid_->grid();
    const int col = g.Col(), row = g.Row();
    // The block's size: its lines, and the fields of its widest line.
    const std::vector<std::string_view> lines = pasteLines(text);
    int width = 0;
    std::string field;
    for (const std::string_view line : lines) {
        int fields = 0;
        // Counts with the same cursor type and rule as the paste itself is given, so that both
        // split a line alike. Empty text leaves the width at 0 and enlarges nothing.
        for (PasteFieldCursor cursor(line, rule); cursor.next(field);) ++fields;
        width = std::max(width, fields);
    }
    const bool table = checkedFormat() == RxcFormat::Table;
    const bool totalsRow = g.cell(0, g.RowCount() - 1) == "合计";
    const bool totalsCol = g.cell(g.ColCount() - 1, 0) == "合计";
    // Totals do not count as data. With three data rows and totals in row 4, a line pasted into
    // row 4 needs 4 rows, more than the 3 there are, so the totals give way to it.
    const int dataRows = g.RowCount() - 1 - (totalsRow ? 1 : 0), dataCols = g.ColCount() - 1 - (totalsCol ? 1 : 0);
    const int needRows = row - 1 + static_cast<int>(lines.size()), needCols = col - 1 + width;
    const int maxCols = table ? kMaxGridSize : 2;
    // The inner min caps the size, the outer max keeps a small block from shrinking the grid.
    const int rows = std::max(dataRows, std::min(needRows, kMaxGridSize));
    const int cols = std::max(dataCols, std::min(needCols, maxCols));
    const bool grows = rows > dataRows || cols > dataCols;
    editGrid("粘贴", [&](TextGrid& t) {
        // A block that fits within the data skips all this: sizes, titles and totals stay as they
        // are.
        if (grows) {
            // Totals of an earlier computation would end up inside the table: they go.
            if (totalsCol) t.deleteCol(t.ColCount() - 1);
            if (totalsRow) t.deleteRow(t.RowCount() - 1);
            t.setRowCount(rows + 1);
            t.setColCount(cols + 1);
            for (int r = 1; r <= rows; ++r) t.setCell(0, r, std::to_string(r));
            setFormatHeaders(t, table ? RxcFormat::Table : checkedFormat());
            // The edits follow the grid within the same change. setText does not emit
            // editingFinished, so applyTypedSize is not started and the rows are not emptied
            // again.
            rows_->setText(QString::number(rows));
            cols_->setText(QString::number(cols));
            // Goes back to the cell for which the sizes were worked out, whatever deleting and
            // resizing did to the current cell.
            t.setFocus(col, row);
        }
        tallymere::StringGridPasteText(t, text, rule);
    });
    // Above zero only where the cap took effect. In the two-column formats a block three fields
    // wide at column 1 needs 3 columns and gets 2, so one column is reported.
    const int leftRows = std::max(needRows - rows, 0), leftCols = std::max(needCols - cols, 0);
    if (leftRows == 0 && leftCols == 0) return;
    QStringList parts;
    if (leftRows > 0) parts << QString("%1行").arg(leftRows);
    if (leftCols > 0) parts << QString("%1列").arg(leftCols);
    showStatusMessage(this, QString("粘贴的数据超出表格的范围（最多%1行、%2列），有%3未粘贴。")
                                .arg(kMaxGridSize)
                                .arg(maxCols)
                                .arg(parts.join("、")));
}

// ---- paired four-fold ------------------------------------------------------------------

PairedPage::PairedPage(const PageServices& services, QWidget* parent) : InputPage("kfpdzlPage2", services, parent) {
    const QStringList heads{"阳性", "阴性", "合计"};
    table_ = addFourFoldTable("pdzlEdit", heads, heads, {}, QString::fromStdString(variableTitle(2)),
                              QString::fromStdString(variableTitle(1)));
    QLineEdit *a = table_->a(), *b = table_->b(), *c = table_->c(), *d = table_->d();
    LinedTable* table = table_;

    QAction* compute = makeComputeAction(this, "jspdzl", "计算配对样本", [this] { jspdzlExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jspdzlbutton1", compute);
    QToolButton* clear = makeButton(this, "qcpdzlbutton1", "清除");
    connect(clear, &QToolButton::clicked, this, &PairedPage::qcpdzlbutton1Click);

    auto* titles = new QWidget(this);
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->addWidget(titleBar("配对资料卡方检验", titles));
    auto* sub = new QLabel("McNemar’s Test", titles);
    sub->setAlignment(Qt::AlignCenter);
    titleColumn->addWidget(sub);
    titleColumn->addWidget(table, 0, Qt::AlignHCenter);
    makePagePanel(this, "pdzlpanel1", 420, 330, QString(), titles, {computeButton, clear});

    // Tab order: the four counts, then the totals.
    setTabOrder(a, b);
    setTabOrder(b, c);
    setTabOrder(c, d);
    auto* chain = new EditChain({a, b, c, d}, this);
    // Goes through the button and not straight to jspdzlExecute, so Enter does nothing while the
    // button is disabled.
    chain->setOnLastEnter([computeButton] { computeButton->click(); });
}

// Takes the four counts from the edits, fills in the totals and shows the report. With an
// incomplete table it ends before any number is read.
void PairedPage::jspdzlExecute() {
    pane()->clearjg();
    QLineEdit *a = table_->a(), *b = table_->b(), *c = table_->c(), *d = table_->d();
    if (emptyReportIfIncomplete({a, b, c, d})) return;
    runGuarded(this, [&] {
        // Read once, so that the totals and the report rest on the same numbers.
        const FourFoldCells t{numberIn(a), numberIn(b), numberIn(c), numberIn(d)};
        // Comes before the test, so the totals are already on the page if the computation fails.
        table_->showTotals(pairedTotals(t));
        pane()->setjg(jspdzl(t, decimals()));
        a->setFocus();
    });
}

void PairedPage::qcpdzlbutton1Click() { clearAll(ClearPane::Before, true); }

// ---- R×R ---------------------------------------------------------------------------------

RxrPage::RxrPage(const PageServices& services, QWidget* parent) : FunctionPage("kfrrPage3", services, parent) {
    static const char* const items[6] = {"MenuItem27", "MenuItem28", "MenuItem29",
                                         "MenuItem30", "MenuItem31", "MenuItem32"};
    grid_ = new StringGrid("SGrid2", rxrGrid(3), "rrPopupMenu1", items, this);
    grid_->gridModel()->setCentreCorner(true);
    grid_->freezeHeaders(1, 1);  // rows and columns keep their size and place here

    categories_ = sizeEdit("rrEdit1", this);
    spin_ = new UpDown("rrUpDown1", categories_, 2, 100, 3, this);
    // Unlike RxcPage, this page connects no handler to editingFinished; a typed count is read by
    // rrUpDown1Click and qcrrButton1Click.
    connect(spin_, &UpDown::clicked, this, &RxrPage::rrUpDown1Click);
    QAction* compute = makeComputeAction(this, "jsrrpdzl", QString(), [this] { jsrrpdzlExecute(); });
    QToolButton* computeButton = makeActionButton(this, "jsrrButton1", compute);
    QToolButton* clear = makeButton(this, "qcrrButton1", "清除");
    connect(clear, &QToolButton::clicked, this, &RxrPage::qcrrButton1Click);
    grid_->setComputeButton(computeButton);

    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel("McNemar-Bowker Test", this));
    strip->addStretch();
    for (QWidget* w :
         std::initializer_list<QWidget*>{new QLabel("分类数", this), categories_, spin_, computeButton, clear})
        strip->addWidget(w);

    auto* column = new QVBoxLayout(this);
    column->addWidget(titleBar("多分类配对资料卡方检验", this));
    column->addLayout(strip);
    column->addWidget(grid_, 1);
    column->addWidget(new QLabel(kGridHint, this));
}

// Works as on RxcPage, with the category count as the one control to keep in step with the grid.
void RxrPage::editGrid(const QString& text, const std::function<void(TextGrid&)>& change) {
    // Makes a step that puts a given count back. It copies the text and is itself copied into the
    // last callable, so neither refers to a local of this call.
    const auto restore = [this](const QString& categories) {
        return [this, categories] {
            categories_->setText(categories);
            shownCategories_ = categories;
        };
    };
    grid_->editAll(text, change, restore(shownCategories_), [this, restore] {
        shownCategories_ = categories_->text();
        return restore(shownCategories_);
    });
}

void RxrPage::openPage() {
    TextGrid& g = grid_->grid();
    // One index serves rows and columns, which relies on the grid being square. The size handlers
    // keep it so by setting both counts to k + 1.
    for (int i = 1; i < g.RowCount(); ++i) {
        if (g.cell(0, i) != "合计") g.setCell(0, i, variableTitle(i));
        if (g.cell(i, 0) != "合计") g.setCell(i, 0, variableTitle(i));
    }
    grid_->showGrid();
    grid_->setFocus();
}

void RxrPage::jsrrpdzlExecute() {
    pane()->clearjg();
    TextGrid& g = grid_->grid();
    // Computes directly on the page's grid and on the window's thread, so the grid is redrawn
    // afterwards, also when the run ended in an error.
    runGuarded(this, [&] { pane()->setjg(jsrrpdzl(g, decimals())); });
    grid_->showGrid();
}

// Sets both dimensions from the one category count and empties the old cells. As on the row by
// column page, less than 2 becomes 2.
void RxrPage::rrUpDown1Click() {
    runGuarded(this, [&] {
        int k = gridSize(textOf(categories_));
        if (k < 2) {
            categories_->setText("2");
            k = 2;
        }
        editGrid("分类数", [&](TextGrid& g) {
            for (int i = 1; i < g.RowCount(); ++i) {
                g.clearRow(i);
                g.setCell(0, i, variableTitle(i));
                g.setCell(i, 0, variableTitle(i));
            }
            g.setRowCount(k + 1);
            g.setColCount(k + 1);
            // Built from the edit's text, so the correction above has to come first: an entered 1
            // has become 2 by now, and the label reads 变量2 in line with k.
            const std::string label = "变量" + textOf(categories_);
            g.setCell(0, k, label);
            g.setCell(k, 0, label);
        });
    });
}

void RxrPage::qcrrButton1Click() {
    pane()->clearjg();
    runGuarded(this, [&] {
        const int k = gridSize(textOf(categories_));  // no lower limit on this path
        editGrid("清除", [&](TextGrid& g) {
            // Resized before clearing, so the loops below cover the cells of the new size, added
            // ones included.
            g.setColCount(k + 1);
            g.setRowCount(k + 1);
            for (int i = 1; i < g.ColCount(); ++i) {
                g.clearCol(i);
                // Written after its own column is cleared. The second loop starts at row 1, so it
                // leaves these titles in row 0 alone.
                g.setCell(i, 0, variableTitle(i));
            }
            for (int i = 1; i < g.RowCount(); ++i) {
                g.clearRow(i);
                g.setCell(0, i, variableTitle(i));
            }
            g.setFocus(1, 1);
        });
    });
    grid_->setFocus();
}

}  // namespace tallymere::ui
