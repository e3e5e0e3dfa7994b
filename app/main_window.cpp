#include "app/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/settings.hpp"
#include "ui/contingency_pages.hpp"
#include "ui/fourfold_pages.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/report_pane.hpp"

namespace tallymere {

namespace {

// The eight function actions; exactly the current one is checked.
constexpr const char* kFunctionActions[] = {"sgb", "hcl", "pdzl", "rrpdzl", "pzjsq", "qqgl", "tjy", "fjy"};

QWidget* placeholderPage(QWidget* parent, const char* name) {
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    page->setFocusPolicy(Qt::StrongFocus);
    return page;
}

}  // namespace

MainWindow::MainWindow(std::filesystem::path settingsDir, QWidget* parent)
    : QMainWindow(parent), settingsDir_(std::move(settingsDir)) {
    setObjectName("Form1");
    setWindowTitle("TallymereV2.1");
    setFont(ui::programFont(15));
    resize(860, 568);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    createActions();
    createPages();
    createMenus();
    createToolBars();
    createStatusBar();
    qdmrpz();
}

// ---- construction ------------------------------------------------------------

void MainWindow::createActions() {
    struct Entry {
        const char* name;
        const char* caption;
        void (MainWindow::*handler)();
        bool checkable;
    };
    const Entry entries[] = {
        {"sgb", "四格表", &MainWindow::sgbExecute, true},
        {"hcl", "行×列", &MainWindow::hclExecute, true},
        {"pdzl", "配对资料", &MainWindow::pdzlExecute, true},
        {"rrpdzl", "R×R列联表", &MainWindow::rrpdzlExecute, true},
        {"pzjsq", "卡方p值", &MainWindow::pzjsqExecute, true},
        {"qqgl", "Fisher检验", &MainWindow::qqglExecute, true},
        {"tjy", "t检验", &MainWindow::tjyExecute, true},
        {"fjy", "F检验", &MainWindow::fjyExecute, true},
        {"sgbgs", "四格表格式", &MainWindow::sgbgsExecute, false},
        {"fssgs", "发生数格式", &MainWindow::fssgsExecute, false},
        {"fslgs", "发生率格式", &MainWindow::fslgsExecute, false},
        {"pljs", "批量计算", nullptr, false},
        {"kfzb", "卡方值表", nullptr, false},
        {"tzb", "t值表", nullptr, false},
        {"fzb", "F值表", nullptr, false},
        {"tch", "退出", &MainWindow::tchExecute, false},
        {"shz", "设置", nullptr, false},
        {"jcgx", "检查更新", nullptr, false},
        {"bzh", "在线帮助", nullptr, false},
        {"gy", "关于...", nullptr, false},
    };
    for (const Entry& e : entries) {
        auto* a = new QAction(QString::fromUtf8(e.caption), this);
        a->setObjectName(e.name);
        a->setCheckable(e.checkable);
        if (e.handler) connect(a, &QAction::triggered, this, e.handler);
        actions_[e.name] = a;
    }
    actions_["sgb"]->setIconText("  四格表  ");
    actions_["hcl"]->setIconText("  行×列  ");
    actions_["pdzl"]->setIconText(" 配对资料 ");
    actions_["sgb"]->setChecked(true);
}

void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (std::string_view(name) == "-") {
                menu->addSeparator();
            } else {
                menu->addAction(actions_.at(name));
            }
        }
    };
    add(bar->addMenu("检验"), {"sgb", "hcl", "pdzl", "rrpdzl", "pzjsq", "-", "qqgl", "tjy", "fjy", "pljs", "-",
                               "kfzb", "tzb", "fzb", "-", "tch"});
    add(bar->addMenu("工具"), {"shz"});
    add(bar->addMenu("更新"), {"jcgx"});
    add(bar->addMenu("帮助"), {"bzh", "gy"});
}

void MainWindow::createToolBars() {
    auto toolBar = [this](const char* name, QWidget* parent, std::initializer_list<const char*> names, QSize button) {
        auto* bar = new QToolBar(parent);
        bar->setObjectName(name);
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->setStyleSheet("QToolBar { background: white; border: none; spacing: 0px; padding: 0px; }"
                           "QToolButton { padding: 0px; font-size: 13px; }");
        for (const char* n : names) {
            if (std::string_view(n) == "-") {
                bar->addSeparator();
                continue;
            }
            bar->addAction(actions_.at(n));
            bar->widgetForAction(actions_.at(n))->setFixedSize(button);
        }
        return bar;
    };
    auto* top = new QHBoxLayout(topPanel1_);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(toolBar("ToolBar1", topPanel1_,
                           {"sgb", "hcl", "pdzl", "rrpdzl", "pzjsq", "-", "qqgl", "tjy", "fjy", "-", "pljs"}, {65, 32}),
                   1);
    QToolBar* bar3 = toolBar("ToolBar3", topPanel1_, {"shz", "tch"}, {70, 32});
    bar3->setMinimumWidth(143);
    top->addWidget(bar3);
}

void MainWindow::createPages() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topPanel1_ = new QFrame(central);
    topPanel1_->setObjectName("topPanel1");
    topPanel1_->setFixedHeight(35);
    topPanel1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    topPanel1_->setAutoFillBackground(true);
    topPanel1_->setStyleSheet("#topPanel1 { background: white; }");
    column->addWidget(topPanel1_);

    splitter1_ = new QSplitter(Qt::Horizontal, central);
    splitter1_->setObjectName("Splitter1");
    splitter1_->setHandleWidth(5);
    splitter1_->setChildrenCollapsible(false);
    column->addWidget(splitter1_, 1);
    setCentralWidget(central);

    // Left: the function pages.
    leftPanel1_ = new QWidget(splitter1_);
    leftPanel1_->setObjectName("leftPanel1");
    auto* left = new QVBoxLayout(leftPanel1_);
    left->setContentsMargins(0, 0, 0, 0);
    mainNotebook1_ = new QStackedWidget(leftPanel1_);
    mainNotebook1_->setObjectName("mainNotebook1");
    mainNotebook1_->setStyleSheet("#mainNotebook1 { background: white; }");
    left->addWidget(mainNotebook1_);

    // Right: the report pane under its header strip.
    auto* rightPanel1 = new QWidget(splitter1_);
    rightPanel1->setObjectName("rightPanel1");
    auto* right = new QVBoxLayout(rightPanel1);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* toolBar6 = new QToolBar(rightPanel1);
    toolBar6->setObjectName("ToolBar6");
    toolBar6->setMovable(false);
    toolBar6->setIconSize({16, 16});
    toolBar6->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* n : {"kfzb", "tzb", "fzb"}) {
        toolBar6->addAction(actions_.at(n));
        toolBar6->widgetForAction(actions_.at(n))->setMinimumSize(55, 28);
    }
    right->addWidget(toolBar6);
    auto* panel10 = new QLabel("计算结果", rightPanel1);
    panel10->setObjectName("Panel10");
    panel10->setFixedHeight(22);
    panel10->setAlignment(Qt::AlignCenter);
    panel10->setStyleSheet("#Panel10 { background: white; border-bottom: 2px groove #C0C0C0; }");
    right->addWidget(panel10);
    jg1_ = new ui::ReportPane(rightPanel1);
    right->addWidget(jg1_, 1);

    // The chi-square family.
    const ui::PageServices services{jg1_, [this] { return decimals_; }};
    kfPage0_ = placeholderPage(mainNotebook1_, "kfPage0");
    auto* kfLayout = new QVBoxLayout(kfPage0_);
    kfLayout->setContentsMargins(0, 0, 0, 0);
    kfNotebook1_ = new QStackedWidget(kfPage0_);
    kfNotebook1_->setObjectName("kfNotebook1");
    kfLayout->addWidget(kfNotebook1_);

    kfsgbPage0_ = placeholderPage(kfNotebook1_, "kfsgbPage0");
    auto* sgbLayout = new QVBoxLayout(kfsgbPage0_);
    sgbLayout->setContentsMargins(0, 0, 0, 0);
    toolBar2_ = new QToolBar(kfsgbPage0_);
    toolBar2_->setObjectName("ToolBar2");
    toolBar2_->setMovable(false);
    toolBar2_->setIconSize({32, 32});
    toolBar2_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* n : {"sgbgs", "fssgs", "fslgs"}) {
        toolBar2_->addAction(actions_.at(n));
        toolBar2_->widgetForAction(actions_.at(n))->setFixedSize(120, 25);
    }
    sgbLayout->addWidget(toolBar2_);
    sgbNotebook1_ = new QStackedWidget(kfsgbPage0_);
    sgbNotebook1_->setObjectName("sgbNotebook1");
    sgbLayout->addWidget(sgbNotebook1_, 1);
    sgbPage0_ = new ui::FourCellPage(services, sgbNotebook1_);
    sgbPage1_ = new ui::CountPage(services, sgbNotebook1_);
    sgbPage2_ = new ui::RatePage(services, sgbNotebook1_);
    for (QWidget* p : std::initializer_list<QWidget*>{sgbPage0_, sgbPage1_, sgbPage2_}) sgbNotebook1_->addWidget(p);

    kfhclPage1_ = new ui::RxcPage(services, kfNotebook1_);
    kfpdzlPage2_ = new ui::PairedPage(services, kfNotebook1_);
    kfrrPage3_ = new ui::RxrPage(services, kfNotebook1_);
    fisherPage4_ = new ui::FisherPage(services, kfNotebook1_);
    kfpzPage5_ = new ui::ChiSquarePPage(services, kfNotebook1_);
    for (QWidget* p :
         std::initializer_list<QWidget*>{kfsgbPage0_, kfhclPage1_, kfpdzlPage2_, kfrrPage3_, fisherPage4_, kfpzPage5_})
        kfNotebook1_->addWidget(p);

    jyPage1_ = placeholderPage(mainNotebook1_, "jyPage1");
    mainNotebook1_->addWidget(kfPage0_);
    mainNotebook1_->addWidget(jyPage1_);
}

void MainWindow::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    status0_ = new QLabel(bar);
    status0_->setObjectName("StatusBar1Panel0");
    status0_->setFixedWidth(118);
    status1_ = new QLabel(bar);
    status1_->setObjectName("StatusBar1Panel1");
    status1_->setMinimumWidth(450);
    bar->addWidget(status0_);
    bar->addWidget(status1_, 1);
}

// Settings read at start: decimals, remembered page, window switches.
void MainWindow::qdmrpz() {
    const config::StartupSettings s = config::qdmrpz(settingsDir_);
    decimals_ = {s.test_dec, s.p_dec, s.proc_dec};
    save_fun_ = s.save_fun;
    fun_num_ = s.fun_num;
    if (s.win_max) setWindowState(windowState() | Qt::WindowMaximized);
    topPanel1_->setVisible(s.toolbar);
    if (s.error) ui::showMessage(this, QString::fromStdString(*s.error));
}

// ---- navigation ----------------------------------------------------------------

QAction* MainWindow::action(const char* name) const { return findChild<QAction*>(name); }

QString MainWindow::statusText(int panel) const { return (panel == 0 ? status0_ : status1_)->text(); }

void MainWindow::checkFunction(const char* name) {
    for (const char* n : kFunctionActions) actions_.at(n)->setChecked(std::string_view(n) == name);
}

void MainWindow::setStatus(const QString& name, const QString& description) {
    status0_->setText(name);
    status1_->setText(description);
}

void MainWindow::showChiSquarePage(QWidget* page) {
    mainNotebook1_->setCurrentWidget(kfPage0_);
    kfNotebook1_->setCurrentWidget(page);
}

void MainWindow::markFormat(const char* name) {
    const QIcon marker = style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (const char* n : {"sgbgs", "fssgs", "fslgs"}) actions_.at(n)->setIcon(std::string_view(n) == name ? marker : QIcon());
}

void MainWindow::sgbExecute() {
    showChiSquarePage(kfsgbPage0_);
    checkFunction("sgb");
    setStatus("四格表法", "用于比较两个样本率(构成比)之间有无显著性差别。");
    sgbgsExecute();  // always back to the four-cell format
}

void MainWindow::sgbgsExecute() {
    sgbNotebook1_->setCurrentWidget(sgbPage0_);
    markFormat("sgbgs");
    fun_num_ = "1-1";
    sgbPage0_->firstEdit()->setFocus();
    jg1_->clearjg();
}

void MainWindow::fssgsExecute() {
    sgbNotebook1_->setCurrentWidget(sgbPage1_);
    markFormat("fssgs");
    fun_num_ = "1-2";
    sgbPage1_->firstEdit()->setFocus();
    jg1_->clearjg();
}

void MainWindow::fslgsExecute() {
    sgbNotebook1_->setCurrentWidget(sgbPage2_);
    markFormat("fslgs");
    fun_num_ = "1-3";
    sgbPage2_->firstEdit()->setFocus();
    jg1_->clearjg();
}

void MainWindow::hclExecute() {
    showChiSquarePage(kfhclPage1_);
    checkFunction("hcl");
    setStatus("行×列", "用于多个率(或构成比)的比较。");
    fun_num_ = "2";
    kfhclPage1_->openPage();
    jg1_->clearjg();
}

void MainWindow::pdzlExecute() {
    showChiSquarePage(kfpdzlPage2_);
    checkFunction("pdzl");
    setStatus("配对资料", "用于比较两个配对计数资料之间的差异性。");
    fun_num_ = "3";
    kfpdzlPage2_->firstEdit()->setFocus();
    jg1_->clearjg();
}

void MainWindow::rrpdzlExecute() {
    showChiSquarePage(kfrrPage3_);
    checkFunction("rrpdzl");
    setStatus("R×R列联表", "R×R列联表用于计算多分类配对资料卡方检验");
    fun_num_ = "4";
    kfrrPage3_->openPage();
    jg1_->clearjg();
}

void MainWindow::pzjsqExecute() {
    showChiSquarePage(kfpzPage5_);
    checkFunction("pzjsq");
    setStatus("计算卡方p值", "已知卡方值和自由度，计算p值。");
    fun_num_ = "5";
    kfpzPage5_->firstEdit()->setFocus();  // the report on the pane stays
}

void MainWindow::qqglExecute() {
    showChiSquarePage(fisherPage4_);
    checkFunction("qqgl");
    setStatus("Fisher精确检验", "小样本或经过其它检验P值接近检验基准时使用。");
    fun_num_ = "6";
    fisherPage4_->firstEdit()->setFocus();
    jg1_->clearjg();
}

void MainWindow::tjyExecute() {
    mainNotebook1_->setCurrentWidget(jyPage1_);
    checkFunction("tjy");
    setStatus("t检验", "主要用于样本含量较小(例如n<30)，总体标准差σ未知的正态分布。");
    fun_num_ = "7";
    jyPage1_->setFocus();
    jg1_->clearjg();
}

void MainWindow::fjyExecute() {
    mainNotebook1_->setCurrentWidget(jyPage1_);
    checkFunction("fjy");
    setStatus("F检验", "F检验又叫方差比率检验、方差齐性检验，检验两个样本方差是否有显著性差异。");
    fun_num_ = "8";
    jyPage1_->setFocus();
    jg1_->clearjg();
}

void MainWindow::dkwz(std::string code) {  // a copy: the actions below overwrite fun_num_
    if (code == "1-1" || code == "1-2" || code == "1-3") {
        sgbExecute();
        if (code == "1-2") fssgsExecute();
        if (code == "1-3") fslgsExecute();
    } else if (code == "2") {
        hclExecute();
    } else if (code == "3") {
        pdzlExecute();
    } else if (code == "4") {
        rrpdzlExecute();
    } else if (code == "5") {
        pzjsqExecute();
    } else if (code == "6") {
        qqglExecute();
    } else if (code == "7") {
        tjyExecute();
    } else if (code == "8") {
        fjyExecute();
    }
}

// ---- start, resize, exit ---------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    if (save_fun_ != "0") {
        dkwz(fun_num_);
    } else {
        sgbExecute();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The pages take three fifths of the width; the splitter's position lasts
    // until the next resize.
    const int left = width() * 3 / 5;
    splitter1_->setSizes({left, std::max(width() - left - splitter1_->handleWidth(), 0)});
}

void MainWindow::writeRememberedPage() {
    if (save_fun_ != "1") return;
    ui::runGuarded(this, [this] { config::writeFunNum(settingsDir_, fun_num_); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    writeRememberedPage();
    event->accept();
}

void MainWindow::tchExecute() {
    close();
    QApplication::quit();
}

}  // namespace tallymere
