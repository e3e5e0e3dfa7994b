#include "ui/sample_sheet_page.hpp"

#include <QAction>
#include <QAbstractItemView>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "stats/ftest.hpp"
#include "stats/ttest.hpp"
#include "ui/icons.hpp"
#include "ui/messages.hpp"
#include "ui/recovery_file.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sheet_document.hpp"

namespace tallymere::ui {

namespace {

// The sheet at start: C1…C100 and 100 data rows below the name row.
constexpr int kStartColumns = 101, kStartRows = 102;
constexpr int kFirstDataRow = 2;

// Controls of the title band sit in one line, 26 pixels high, centred in its 50.
constexpr int kTop = 12, kHeight = 26, kButtonTop = 11, kButtonHeight = 28;
constexpr int kPickerWidth = 68;

// Where the t title page's controls stand in each mode: pixels from the left
// of the title band; -1 hides the control.
struct TitleLayout {
    const char* caption;  // tjyLabel1
    int edit, label2, picker1, label3, picker2, compute, clear;
};

constexpr TitleLayout kTitleLayouts[3] = {
    {"检验值", 56, 150, 200, -1, -1, 300, 400},  // one-sample
    {"独立样本", -1, 75, 125, 205, 255, 330, 425},  // independent
    {"配对样本", -1, 75, 125, 205, 255, 325, 425},  // paired
};

void placeAt(QWidget* w, int left) {
    w->setVisible(left >= 0);
    if (left >= 0) w->move(left, w->y());
}

// A label as wide as its caption, as high as the band's controls.
void setCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->adjustSize();
    label->resize(label->width(), kHeight);
}

QLabel* titleLabel(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(left, kTop);
    setCaption(label, caption);
    return label;
}

// A read-only drop-down list of sheet columns that shows 12 items at a time.
QComboBox* columnPicker(QWidget* parent, const char* name, int left) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->setEditable(false);
    picker->setMaxVisibleItems(12);
    picker->setStyleSheet("combobox-popup: 0;");  // a list of 12 rows rather than the style's own popup
    picker->setGeometry(left, kTop, kPickerWidth, kHeight);
    picker->view()->setMinimumWidth(160);  // the list shows the variable names beside C1, C2…
    return picker;
}

QToolButton* titleButton(QWidget* parent, const char* name, QAction* action, int left, int width) {
    QToolButton* button = makeActionButton(parent, name, action);
    button->setGeometry(left, kButtonTop, width, kButtonHeight);
    return button;
}

// The chosen column of a picker: item index plus 1, named "C" and its number
// (the item also shows the column's variable name).
ColumnChoice choiceOf(const QComboBox* picker) {
    const int column = picker->currentIndex() + 1;
    return {column, "C" + std::to_string(column)};
}

// A picker's item: "C1", or "C1 身高" once the column has a name.
QString pickerItem(const TextGrid& sheet, int column) {
    const QString name = QString::fromStdString(sheet.cell(column, 1)).trimmed();
    return name.isEmpty() ? QStringLiteral("C%1").arg(column) : QStringLiteral("C%1 %2").arg(column).arg(name);
}

}  // namespace

SampleSheetPage::SampleSheetPage(const PageServices& services, QWidget* parent)
    : FunctionPage("jyPage1", services, parent), sheet_(new SampleSheetGrid(kStartColumns, kStartRows, this)) {
    modes_[0] = makeNamedAction(this, "dybtjy", "单样本t检验", &SampleSheetPage::dybtjyExecute);
    modes_[1] = makeNamedAction(this, "dlybtjy", "独立样本t检验", &SampleSheetPage::dlybtjyExecute);
    modes_[2] = makeNamedAction(this, "pdybtjy", "配对样本t检验", &SampleSheetPage::pdybtjyExecute);
    jstjy_ = makeNamedAction(this, "jstjy", "计算t检验", &SampleSheetPage::jstjyExecute);
    jsfjy_ = makeNamedAction(this, "jsfjy", "计算F检验", &SampleSheetPage::jsfjyExecute);
    qcgrid3_ = makeNamedAction(this, "qcgrid3", "清除", &SampleSheetPage::qcgrid3Execute);
    setComputeKey(jstjy_);
    setComputeKey(jsfjy_);

    buildToolBand();
    buildTitleBand();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The tool bar band, with the data file buttons at its right.
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addWidget(toolbarBook_, 1);
    auto* files = new QToolBar(this);
    files->setObjectName("dataFileBar");
    files->setMovable(false);
    files->setFixedHeight(35);
    files->setToolButtonStyle(Qt::ToolButtonTextOnly);
    files->addAction(makeNamedAction(this, "openDataButton", "打开数据…", &SampleSheetPage::openData));
    files->addAction(makeNamedAction(this, "saveDataButton", "保存数据", [this] { saveData(); }));
    // Both buttons always shown: the page is never narrower than the band.
    files->setMinimumWidth(files->sizeHint().width());
    band->addWidget(files);
    column->addLayout(band);
    column->addWidget(titleBook_);
    column->addWidget(sheet_, 1);

    // The sheet's file: after a file or a recovered sheet took the sheet's
    // place, the pickers list its columns and the old data's report goes.
    document_ = new SheetDocument(sheet_, this, [this] {
        refillPickers(tjyComboBox1_, tjyComboBox2_);
        refillPickers(fjyComboBox1_, fjyComboBox2_);
        pane()->clearjg();
    });
    connect(document_, &SheetDocument::changed, this, &SampleSheetPage::dataFileChanged);
    connect(document_, &SheetDocument::used, this, &SampleSheetPage::dataFileUsed);
    // The pickers name the columns by their variable names as these change.
    connect(sheet_->sheetModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                if (from.row() <= 1 && to.row() >= 1) relabelPickers(from.column(), to.column());
            });
    connect(sheet_, &SampleSheetGrid::fileDropped, this, [this](const QString& file) { openDataAsking(file); });
}


// The tool bar band: the three t test modes, or the F test's caption.
void SampleSheetPage::buildToolBand() {
    toolbarBook_ = new QStackedWidget(this);
    toolbarBook_->setObjectName("gridtoolbarNotebook1");
    toolbarBook_->setFixedHeight(35);

    auto* tPage = new QWidget(toolbarBook_);
    tPage->setObjectName("tjytoobarPage0");
    auto* tRow = new QHBoxLayout(tPage);
    tRow->setContentsMargins(0, 0, 0, 0);
    // A segmented row of the three modes, never folded behind an overflow
    // arrow: the row is as wide as its three buttons, and the window is never
    // narrower than the page needs. The chosen mode's button is shown pressed.
    auto* bar = new QWidget(tPage);
    bar->setObjectName("ToolBar4");
    auto* segments = new QHBoxLayout(bar);
    segments->setContentsMargins(2, 1, 2, 1);
    segments->setSpacing(0);
    auto* chosen = new QActionGroup(this);
    chosen->setExclusive(true);
    const char* const buttonNames[3] = {"dybtjyButton", "dlybtjyButton", "pdybtjyButton"};
    for (int m = 0; m < 3; ++m) {
        modes_[m]->setCheckable(true);
        chosen->addAction(modes_[m]);
        auto* button = new QToolButton(bar);
        button->setObjectName(buttonNames[m]);
        button->setDefaultAction(modes_[m]);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize({16, 16});
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::TabFocus);
        // Room for the marker image and the whole caption, chosen or not.
        const int caption = button->fontMetrics().horizontalAdvance(modes_[m]->text());
        button->setMinimumSize(caption + 16 + 4 + 10, 30);
        segments->addWidget(button);
    }
    bar->setMinimumWidth(bar->sizeHint().width());
    tRow->addWidget(bar);
    tRow->addStretch();
    toolbarBook_->addWidget(tPage);

    auto* fPage = new QWidget(toolbarBook_);
    fPage->setObjectName("fjytoolbarPage1");
    auto* fRow = new QHBoxLayout(fPage);
    fRow->setContentsMargins(8, 0, 0, 0);
    auto* caption = new QLabel("F检验(方差比检验)", fPage);
    caption->setObjectName("fjytoolbarLabel1");
    caption->setFont(titleFont());
    fRow->addWidget(caption);
    fRow->addStretch();
    toolbarBook_->addWidget(fPage);
}

// The title band: the t test page (positions set per mode) and the F test page.
void SampleSheetPage::buildTitleBand() {
    titleBook_ = new QStackedWidget(this);
    titleBook_->setObjectName("gridtitleNotebook1");
    titleBook_->setFixedHeight(50);

    auto* t = new QWidget(titleBook_);
    t->setObjectName("tjytitlePage0");
    tjyLabel1_ = titleLabel(t, "tjyLabel1", "检验值", 2);
    tjyEdit1_ = new QLineEdit(t);
    tjyEdit1_->setObjectName("tjyEdit1");
    tjyEdit1_->setGeometry(56, kTop, 88, kHeight);
    connect(tjyEdit1_, &QLineEdit::returnPressed, this, &SampleSheetPage::jstjyExecute);  // Enter computes
    tjyLabel2_ = titleLabel(t, "tjyLabel2", "变量1", 150);
    tjyComboBox1_ = columnPicker(t, "tjyComboBox1", 200);
    tjyLabel3_ = titleLabel(t, "tjyLabel3", "变量2", 205);
    tjyComboBox2_ = columnPicker(t, "tjyComboBox2", 255);
    tjyLabel3_->hide();
    tjyComboBox2_->hide();
    jstjyButton1_ = titleButton(t, "jstjyButton1", jstjy_, 300, 88);
    qctjyButton1_ = titleButton(t, "qctjyButton1", qcgrid3_, 400, 70);
    titleBook_->addWidget(t);

    auto* f = new QWidget(titleBook_);
    f->setObjectName("fjytitlePage1");
    titleLabel(f, "fjyLabel1", "变量1", 10);
    fjyComboBox1_ = columnPicker(f, "fjyComboBox1", 60);
    titleLabel(f, "fjyLabel2", "变量2", 140);
    fjyComboBox2_ = columnPicker(f, "fjyComboBox2", 190);
    titleButton(f, "jsfjySpeedButton1", jsfjy_, 270, 88);
    titleButton(f, "SpeedButton1", qcgrid3_, 370, 70);
    titleBook_->addWidget(f);
}

void SampleSheetPage::openPage() { sheet_->setFocus(); }

void SampleSheetPage::refillPickers(QComboBox* first, QComboBox* second) {
    QStringList columns;
    const int k = sheet_->cells().ColCount() - 1;
    columns.reserve(k);
    for (int c = 1; c <= k; ++c) columns << pickerItem(sheet_->cells(), c);
    for (QComboBox* picker : {first, second}) {
        picker->clear();
        picker->addItems(columns);
    }
    first->setCurrentIndex(0);
    second->setCurrentIndex(1);
}

void SampleSheetPage::relabelPickers(int firstColumn, int lastColumn) {
    const TextGrid& cells = sheet_->cells();
    for (QComboBox* picker : {tjyComboBox1_, tjyComboBox2_, fjyComboBox1_, fjyComboBox2_}) {
        const int last = std::min(lastColumn, picker->count());
        for (int c = std::max(firstColumn, 1); c <= last; ++c) picker->setItemText(c - 1, pickerItem(cells, c));
    }
}

void SampleSheetPage::showOnMainNotebook() {
    if (auto* mainNotebook = qobject_cast<QStackedWidget*>(parentWidget())) mainNotebook->setCurrentWidget(this);
}

void SampleSheetPage::focusFirstDataCell() {
    sheet_->setFocus();
    sheet_->setCurrentCell(1, kFirstDataRow);
}

void SampleSheetPage::tjyExecute() {
    refillPickers(tjyComboBox1_, tjyComboBox2_);
    dybtjyExecute();
}

void SampleSheetPage::fjyExecute() {
    showOnMainNotebook();
    toolbarBook_->setCurrentIndex(1);
    titleBook_->setCurrentIndex(1);
    pane()->clearjg();
    refillPickers(fjyComboBox1_, fjyComboBox2_);
    focusFirstDataCell();
}

void SampleSheetPage::dybtjyExecute() { chooseMode(kOneSampleT); }
void SampleSheetPage::dlybtjyExecute() { chooseMode(kIndependentT); }
void SampleSheetPage::pdybtjyExecute() { chooseMode(kPairedT); }

void SampleSheetPage::chooseMode(int mode) {
    tjyMode_ = mode;
    showOnMainNotebook();
    toolbarBook_->setCurrentIndex(0);
    titleBook_->setCurrentIndex(0);
    // The chosen mode's button carries the marker image, the others none.
    const QIcon marker = markerIcon();
    for (int m = 1; m <= 3; ++m) {
        modes_[m - 1]->setIcon(m == mode ? marker : QIcon());
        modes_[m - 1]->setChecked(m == mode);  // whether chosen here or from the menu
    }
    if (mode == kOneSampleT) pane()->clearjg();

    const TitleLayout& at = kTitleLayouts[mode - 1];
    setCaption(tjyLabel1_, at.caption);
    if (mode == kOneSampleT) tjyLabel1_->move(2, kTop);
    placeAt(tjyEdit1_, at.edit);
    placeAt(tjyLabel2_, at.label2);
    placeAt(tjyComboBox1_, at.picker1);
    placeAt(tjyLabel3_, at.label3);
    placeAt(tjyComboBox2_, at.picker2);
    placeAt(jstjyButton1_, at.compute);
    placeAt(qctjyButton1_, at.clear);
    focusFirstDataCell();
}

void SampleSheetPage::jstjyExecute() {
    sheet_->commitPendingEdit();  // a value still being typed counts
    pane()->clearjg();
    TextGrid& cells = sheet_->sheetModel()->grid();
    runGuarded(this, [&] {
        const auto report = jstjy(cells, tjyMode_, choiceOf(tjyComboBox1_), choiceOf(tjyComboBox2_),
                                  tjyEdit1_->text().toStdString(), decimals());
        if (report) pane()->setjg(*report);
    });
    sheet_->sheetModel()->allCellsChanged();  // non-numbers rewritten "0", also by a run that stopped
}

void SampleSheetPage::jsfjyExecute() {
    sheet_->commitPendingEdit();
    pane()->clearjg();
    TextGrid& cells = sheet_->sheetModel()->grid();
    runGuarded(this, [&] {
        const auto report = jsfjy(cells, choiceOf(fjyComboBox1_), choiceOf(fjyComboBox2_), decimals());
        if (report) pane()->setjg(*report);
    });
    sheet_->sheetModel()->allCellsChanged();
}

int SampleSheetPage::addTestBands(QWidget* toolPage, QWidget* titlePage) {
    toolbarBook_->addWidget(toolPage);
    return titleBook_->addWidget(titlePage);
}

void SampleSheetPage::enterTestBands(int index) {
    showOnMainNotebook();
    toolbarBook_->setCurrentIndex(index);
    titleBook_->setCurrentIndex(index);
    pane()->clearjg();
    focusFirstDataCell();
}

QStringList SampleSheetPage::columnNames() const {
    QStringList columns;
    for (int c = 1; c < sheet_->cells().ColCount(); ++c) columns << QStringLiteral("C%1").arg(c);
    return columns;
}

void SampleSheetPage::computeOnSheet(const std::function<std::string(const TextGrid&, const DecimalSettings&)>& work) {
    sheet_->commitPendingEdit();
    pane()->clearjg();
    runGuarded(this, [&] { pane()->setjg(work(sheet_->sheetModel()->grid(), decimals())); });
}

const TextGrid& SampleSheetPage::committedCells() {
    sheet_->commitPendingEdit();
    return sheet_->sheetModel()->grid();
}

void SampleSheetPage::showReport(const std::string& report) { pane()->setjg(report); }

void SampleSheetPage::qcgrid3Execute() {
    sheet_->emptyWholeSheet();
    pane()->clearjg();
    // No question first: the sheet comes back with Ctrl+Z.
    sheet_->setFocus();
    showStatusMessage(this, "已清除，按Ctrl+Z恢复");
}

// ---- data files ----------------------------------------------------------------

const QString& SampleSheetPage::dataFile() const { return document_->fileName(); }
bool SampleSheetPage::isModified() const { return document_->isModified(); }
void SampleSheetPage::openData() { document_->openData(); }
bool SampleSheetPage::openDataAsking(const QString& file) { return document_->openDataAsking(file); }
bool SampleSheetPage::openDataFile(const QString& file) { return document_->openDataFile(file); }
bool SampleSheetPage::saveData() { return document_->saveData(); }
bool SampleSheetPage::saveDataAs() { return document_->saveDataAs(); }
bool SampleSheetPage::saveDataFile(const QString& file, char separator) {
    return document_->saveDataFile(file, separator);
}
bool SampleSheetPage::maySetAsideChanges() { return document_->maySetAsideChanges(); }
QString SampleSheetPage::recoveryFile() { return recovery::file(); }
void SampleSheetPage::writeRecovery() { document_->writeRecovery(); }
bool SampleSheetPage::restoreRecovery() { return document_->restoreRecovery(); }
void SampleSheetPage::removeRecovery() { recovery::release(); }

}  // namespace tallymere::ui
