/*
 * Holds the fixed rows that describe what the main window offers, and answers lookups over them.
 * MainWindow walks the rows to build actions, menus and tool bars, and a triggered action hands
 * its row to openFunction(), which follows the row's role: make or find a page, call an entry
 * function, open a window or run a member function. The small functions at the top exist so that a
 * row can carry such behaviour as a plain function pointer. A second, shorter table says which
 * page holds which inner notebook, and MainWindow climbs it to make or show the pages around a
 * page. Both tables are constant, so pointers and references to their rows stay valid while the
 * program runs.
 */
#include "app/function_registry.hpp"

#include "app/main_window.hpp"
#include "config/settings.hpp"
#include "ui/batch_window.hpp"
#include "ui/about_window.hpp"
#include "ui/contingency_pages.hpp"
#include "ui/critical_tables_window.hpp"
#include "ui/fourfold_pages.hpp"
#include "ui/function_page.hpp"
#include "ui/settings_window.hpp"
#include "ui/rank_test_bands.hpp"
#include "ui/sample_sheet_page.hpp"
#include "ui/summary_ttest_page.hpp"

namespace tallymere {

namespace {

// Each page class used here gives one ordinary function whose signature matches PageFactory, so
// its address fits in a PageSlot. Page must derive from ui::FunctionPage and be constructible from
// the services and a parent widget.
template <class Page>
ui::FunctionPage* makePage(const ui::PageServices& services, QWidget* parent) {
    // pageAt() stores the result under its notebook and index and inserts it into the notebook's
    // stack, which owns it from then on. The factory therefore runs once for a slot, even when
    // several rows name that slot.
    return new Page(services, parent);
}

// The t and F tests share one page, the sample data sheet, and enter it
// each in its own way; each clears the report pane itself as it enters (the
// t test through its one-sample mode).
constexpr PageSlot kSampleSheet{Notebook::Main, 1, &makePage<ui::SampleSheetPage>};

// "批量计算": a new batch window, which reads the decimal settings as they
// stand whenever it runs.
QWidget* pljsExecute(MainWindow& main) {
    // The lambda refers to main rather than copying the settings, so main has to outlive the
    // window. openWindow() sets the window to delete itself on closing and keeps no pointer to it.
    return new ui::BatchWindow([&main] { return main.decimals(); }, &main);
}

// "卡方值表", "t值表", "F值表": a new tables window on its page.
QWidget* kfzbExecute(MainWindow& main) { return new ui::CriticalTablesWindow(ui::CriticalTablePage::ChiSquare, &main); }
QWidget* tzbExecute(MainWindow& main) { return new ui::CriticalTablesWindow(ui::CriticalTablePage::T, &main); }
QWidget* fzbExecute(MainWindow& main) { return new ui::CriticalTablesWindow(ui::CriticalTablePage::F, &main); }
// Unlike the three tables above, this one has no button in ToolBar6; its row places it in the test
// menu only.
QWidget* tjzbExecute(MainWindow& main) { return new ui::CriticalTablesWindow(ui::CriticalTablePage::RankT, &main); }
// "设置": a settings window that applies what it saves to this main window.
QWidget* settingsWindow(MainWindow& main) {
    // The traffic runs both ways: decimals reads the current value from the main window, and each
    // callback under apply passes one saved choice to the matching setter. The callbacks hold main
    // by reference and must not be called after it is gone. Designated initializers have to keep
    // the order in which the members are declared.
    ui::SettingsServices services{.settingsDir = main.settingsDir(),
                                  .decimals = [&main] { return main.decimals(); },
                                  .apply = {.saveFun = [&main](bool on) { main.setSaveFun(on); },
                                            .maximised = [&main](bool on) { main.setMaximised(on); },
                                            .toolBar = [&main](bool on) { main.setToolBarShown(on); },
                                            .exactP = [&main](bool on) { main.setExactP(on); },
                                            .decimals = [&main](const DecimalSettings& d) { main.setDecimals(d); }}};
    return new ui::SettingsWindow(std::move(services), &main);
}

// "关于...".
QWidget* aboutWindow(MainWindow& main) { return new ui::AboutWindow(&main, main.settingsDir() / config::kFileName); }


// The cast is not checked at run time. It holds because the rows using these entry functions all
// have kSampleSheet as their slot, whose factory makes a SampleSheetPage; pairing one of them with
// another slot would be undefined behaviour.
void tjyEnter(ui::FunctionPage& page) { static_cast<ui::SampleSheetPage&>(page).tjyExecute(); }
// Acts on the same page object as the t test, since pageAt() finds pages by notebook and index,
// and both rows give Main and 1.
void fjyEnter(ui::FunctionPage& page) { static_cast<ui::SampleSheetPage&>(page).fjyExecute(); }
// The three t test modes, also in the menu, so that the keyboard reaches them;
// the rows are named after the page's own mode actions (dybtjy…) with "Menu".
void dybtjyEnter(ui::FunctionPage& page) { static_cast<ui::SampleSheetPage&>(page).dybtjyExecute(); }
// In a Mode row this runs after the owner's entry when the owner is not yet checked. Chosen while
// the F test is open, it follows a full opening of "tjy", so tjyExecute() runs first and this mode
// second; chosen while "tjy" is checked, it runs alone.
void dlybtjyEnter(ui::FunctionPage& page) { static_cast<ui::SampleSheetPage&>(page).dlybtjyExecute(); }
void pdybtjyEnter(ui::FunctionPage& page) { static_cast<ui::SampleSheetPage&>(page).pdybtjyExecute(); }
// The rank tests on the same sheet, in the test last chosen, and each test
// from the menu.
ui::RankTestBands& rankBands(ui::FunctionPage& page) {
    // Needs a SampleSheetPage just as the t test entries do. The reference is used at once by the
    // callers below and not kept.
    return ui::RankTestBands::of(static_cast<ui::SampleSheetPage&>(page));
}
void zhjyEnter(ui::FunctionPage& page) { rankBands(page).enter(); }
// When another function was open, the "zhjyPage" row has already called enter() without a mode;
// this later call with an explicit mode decides which test is shown. The same holds for the three
// below.
void fhzhjyEnter(ui::FunctionPage& page) { rankBands(page).enter(ui::RankTestBands::Mode::Signed); }
void pdfhzhjyEnter(ui::FunctionPage& page) { rankBands(page).enter(ui::RankTestBands::Mode::Paired); }
void lybzhjyEnter(ui::FunctionPage& page) { rankBands(page).enter(ui::RankTestBands::Mode::Sum); }
void kwjyEnter(ui::FunctionPage& page) { rankBands(page).enter(ui::RankTestBands::Mode::KruskalWallis); }

// Separator groups of the "检验" menu and ToolBar1.
constexpr int kChiSquare = 0, kOtherTests = 1, kValueTables = 2, kExit = 3;
// Counts for ToolBar1 only. The buttons before it end in group 1, so the change to 2 puts a
// separator in front of the batch button. Sharing the number 2 with kValueTables does no harm,
// because groups are compared within one menu or tool bar.
constexpr int kBatchButton = 2;

// The rows are built on the first call and never changed. That matters beyond speed:
// createActions() captures a reference to each row in the action's handler, so a row that moved or
// was replaced would leave the handlers dangling.
const std::vector<FunctionEntry>& table() {
    // Row order is display order, and rows of one group must stay together within a place, or
    // extra separators appear. Action names must be unique, as they key the actions and the
    // lookups. Page codes are saved at exit and looked up at the next start, so changing one
    // orphans saved settings. The "sgb" row records no code itself: opening it shows its page,
    // then runs "sgbgs", which records "1-1" and clears the pane. Mode rows record none either, so
    // leaving from "kwjyMenu" saves its owner's "9".
    static const std::vector<FunctionEntry> rows{
        {.action = "sgb",
         .caption = "四格表",
         .menuText = "四格表(&S)",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kChiSquare}, {Place::ToolBar1, kChiSquare}},
         .buttonText = "  四格表  ",
         .status0 = "四格表法",
         .status1 = "用于比较两个样本率(构成比)之间有无显著性差别。",
         .page = {Notebook::ChiSquare, 0},
         .then = "sgbgs"},  // always back to the four-cell format
        {.action = "hcl",
         .caption = "行×列",
         .menuText = "行×列(&L)",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kChiSquare}, {Place::ToolBar1, kChiSquare}},
         .buttonText = "  行×列  ",
         .pageCode = "2",
         .status0 = "行×列",
         .status1 = "用于多个率(或构成比)的比较。",
         .clearsPane = true,
         .page = {Notebook::ChiSquare, 1, &makePage<ui::RxcPage>}},
        {.action = "pdzl",
         .caption = "配对资料",
         .menuText = "配对资料(&P)",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kChiSquare}, {Place::ToolBar1, kChiSquare}},
         .buttonText = " 配对资料 ",
         .pageCode = "3",
         .status0 = "配对资料",
         .status1 = "用于比较两个配对计数资料之间的差异性。",
         .clearsPane = true,
         .page = {Notebook::ChiSquare, 2, &makePage<ui::PairedPage>}},
        {.action = "rrpdzl",
         .caption = "R×R列联表",
         .menuText = "&R×R列联表",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kChiSquare}, {Place::ToolBar1, kChiSquare}},
         .pageCode = "4",
         .status0 = "R×R列联表",
         .status1 = "R×R列联表用于计算多分类配对资料卡方检验",
         .clearsPane = true,
         .page = {Notebook::ChiSquare, 3, &makePage<ui::RxrPage>}},
        {.action = "pzjsq",
         .caption = "卡方p值",
         .menuText = "卡方p值(&K)",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kChiSquare}, {Place::ToolBar1, kChiSquare}},
         .pageCode = "5",
         .status0 = "计算卡方p值",
         .status1 = "已知卡方值和自由度，计算p值。",
         .clearsPane = false,  // the report on the pane stays
         .page = {Notebook::ChiSquare, 5, &makePage<ui::ChiSquarePPage>}},
        {.action = "qqgl",
         .caption = "Fisher检验",
         .menuText = "F&isher检验",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kOtherTests}, {Place::ToolBar1, kOtherTests}},
         .pageCode = "6",
         .status0 = "Fisher精确检验",
         .status1 = "小样本或经过其它检验P值接近检验基准时使用。",
         .clearsPane = true,
         .page = {Notebook::ChiSquare, 4, &makePage<ui::FisherPage>}},
        {.action = "tjy",
         .caption = "t检验",
         .menuText = "&t检验",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kOtherTests}, {Place::ToolBar1, kOtherTests}},
         .pageCode = "7",
         .status0 = "t检验",
         .status1 = "主要用于样本含量较小(例如n<30)，总体标准差σ未知的正态分布。",
         .page = kSampleSheet,
         .enter = &tjyEnter},
        {.action = "dybtjyMenu",
         .caption = "单样本t检验",
         .menuText = "单样本t检验(&1)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &dybtjyEnter,
         .of = "tjy"},
        {.action = "dlybtjyMenu",
         .caption = "独立样本t检验",
         .menuText = "独立样本t检验(&2)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &dlybtjyEnter,
         .of = "tjy"},
        {.action = "pdybtjyMenu",
         .caption = "配对样本t检验",
         .menuText = "配对样本t检验(&3)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &pdybtjyEnter,
         .of = "tjy"},
        {.action = "tjyhz",
         .caption = "t检验(汇总数据)",
         .menuText = "t检验(汇总数据)(&M)",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .pageCode = "10",
         .status0 = "t检验(汇总数据)",
         .status1 = "只有均数、标准差和样本量(没有原始数据)时，做单样本或两独立样本t检验。",
         .clearsPane = true,
         .page = {Notebook::Main, 2, &makePage<ui::SummaryTTestPage>}},
        {.action = "fjy",
         .caption = "F检验",
         .menuText = "&F检验",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kOtherTests}, {Place::ToolBar1, kOtherTests}},
         .pageCode = "8",
         .status0 = "F检验",
         .status1 = "F检验又叫方差比率检验、方差齐性检验，检验两个样本方差是否有显著性差异。",
         .page = kSampleSheet,
         .enter = &fjyEnter},
        {.action = "zhjyPage",
         .caption = "秩和检验",
         .menuText = "秩和检验(&N)",
         .role = Role::Function,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .pageCode = "9",
         .status0 = "秩和检验",
         .status1 = "非参数检验：不要求正态分布，适用于小样本、偏态分布或等级资料。",
         .page = kSampleSheet,
         .enter = &zhjyEnter},
        {.action = "fhzhjyMenu",
         .caption = "符号秩检验",
         .menuText = "符号秩检验(&4)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &fhzhjyEnter,
         .of = "zhjyPage"},
        {.action = "pdfhzhjyMenu",
         .caption = "配对符号秩检验",
         .menuText = "配对符号秩检验(&5)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &pdfhzhjyEnter,
         .of = "zhjyPage"},
        {.action = "lybzhjyMenu",
         .caption = "两样本秩和检验",
         .menuText = "两样本秩和检验(&6)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &lybzhjyEnter,
         .of = "zhjyPage"},
        {.action = "kwjyMenu",
         .caption = "多样本秩和检验",
         .menuText = "多样本秩和检验(&7)",
         .role = Role::Mode,
         .shownIn = {{Place::TestMenu, kOtherTests}},
         .page = kSampleSheet,
         .enter = &kwjyEnter,
         .of = "zhjyPage"},
        {.action = "pljs",
         .caption = "批量计算",
         .menuText = "批量计算(&B)",
         .role = Role::Window,
         .shownIn = {{Place::TestMenu, kOtherTests}, {Place::ToolBar1, kBatchButton}},
         .window = &pljsExecute},
        {.action = "kfzb",
         .caption = "卡方值表",
         .menuText = "卡方值表(&C)",
         .role = Role::Window,
         .shownIn = {{Place::TestMenu, kValueTables}, {Place::ToolBar6}},
         .window = &kfzbExecute},
        {.action = "tzb",
         .caption = "t值表",
         .menuText = "t值表(&V)",
         .role = Role::Window,
         .shownIn = {{Place::TestMenu, kValueTables}, {Place::ToolBar6}},
         .window = &tzbExecute},
        {.action = "fzb",
         .caption = "F值表",
         .menuText = "F值表(&W)",
         .role = Role::Window,
         .shownIn = {{Place::TestMenu, kValueTables}, {Place::ToolBar6}},
         .window = &fzbExecute},
        {.action = "tjzb",
         .caption = "T界值表",
         .menuText = "秩和检验T界值表(&U)",
         .role = Role::Window,
         .shownIn = {{Place::TestMenu, kValueTables}},
         .window = &tjzbExecute},
        {.action = "shz",
         .caption = "设置",
         .menuText = "设置(&S)",
         .role = Role::Window,
         .shownIn = {{Place::ToolsMenu}, {Place::ToolBar3}},
         .window = &settingsWindow},
        {.action = "tch",
         .caption = "退出",
         .menuText = "退出(&X)",
         .role = Role::Command,
         .shownIn = {{Place::TestMenu, kExit}, {Place::ToolBar3}},
         .command = &MainWindow::tchExecute},
        {.action = "jcgx",
         .caption = "检查更新",
         .menuText = "检查更新(&C)",
         .role = Role::Command,
         .shownIn = {{Place::UpdateMenu}},
         .command = &MainWindow::jcgxExecute},
        {.action = "bzh",
         .caption = "在线帮助",
         .menuText = "在线帮助(&H)",
         .role = Role::Command,
         .shownIn = {{Place::HelpMenu}},
         .command = &MainWindow::bzhExecute},
        {.action = "gy",
         .caption = "关于...",
         .menuText = "关于...(&A)",
         .role = Role::Window,
         .shownIn = {{Place::HelpMenu}},
         .window = &aboutWindow},
        {.action = "sgbgs",
         .caption = "四格表格式",
         .role = Role::Format,
         .shownIn = {{Place::ToolBar2}},
         .buttonText = "四格表格式(&1)",
         .pageCode = "1-1",
         .clearsPane = true,
         .page = {Notebook::FourFold, 0, &makePage<ui::FourCellPage>}},
        {.action = "fssgs",
         .caption = "发生数格式",
         .role = Role::Format,
         .shownIn = {{Place::ToolBar2}},
         .buttonText = "发生数格式(&2)",
         .pageCode = "1-2",
         .clearsPane = true,
         .page = {Notebook::FourFold, 1, &makePage<ui::CountPage>}},
        {.action = "fslgs",
         .caption = "发生率格式",
         .role = Role::Format,
         .shownIn = {{Place::ToolBar2}},
         .buttonText = "发生率格式(&3)",
         .pageCode = "1-3",
         .clearsPane = true,
         .page = {Notebook::FourFold, 2, &makePage<ui::RatePage>}},
    };
    return rows;
}

// Making a four-fold page climbs this table: FourFold needs the holder at ChiSquare 0, which needs
// the one at Main 0, whose notebook createFrame() has already made. The chain must end at Main,
// since a loop would recurse without end. The slot ChiSquare 0 has to match the page of the "sgb"
// row, because dkwz() finds a format's function by comparing the two.
constexpr NotebookHolder kHolders[] = {
    {Notebook::ChiSquare, "kfPage0", "kfNotebook1", {Notebook::Main, 0}},
    {Notebook::FourFold, "kfsgbPage0", "sgbNotebook1", {Notebook::ChiSquare, 0}, true},
};

}  // namespace

// The span views the static rows, so callers may keep it, and references to its rows, for the rest
// of the run.
std::span<const FunctionEntry> functionEntries() { return table(); }

std::span<const NotebookHolder> notebookHolders() { return kHolders; }

// Compares the text, not the pointers, and is case-sensitive.
const FunctionEntry* findFunction(std::string_view action) {
    for (const FunctionEntry& e : table())
        if (action == e.action) return &e;
    // openFunction() dereferences the result for a row's of and then without a test, and
    // showEvent() does so for kStartFunction, so those names must match existing rows.
    return nullptr;
}

// The whole code must match: "1" finds nothing although "10" and "1-1" exist. For "1-2" this gives
// the "fssgs" row, and dkwz() then opens "sgb" before it.
const FunctionEntry* findPageCode(std::string_view code) {
    // The null test has to come first, because rows without a code hold a null pointer and
    // comparing a string_view with one is undefined behaviour.
    for (const FunctionEntry& e : table())
        if (e.pageCode && code == e.pageCode) return &e;
    // An unknown remembered code ends here; dkwz() then opens nothing and showEvent() falls back
    // to the initial pages. sheetPage() relies on "7" being found and does not test for null.
    return nullptr;
}

const NotebookHolder* findHolder(Notebook notebook) {
    for (const NotebookHolder& h : kHolders)
        if (h.notebook == notebook) return &h;
    // This result for Main is what stops showWithParents() from climbing further. notebook()
    // dereferences the holder untested, which works because Main's stack is present before a page
    // is requested.
    return nullptr;
}

// Only notebook and index are compared; the factory plays no part. pageAt() asks here before it
// calls a slot's factory, so a slot without a factory must have a row in kHolders, or a null
// function pointer would be called.
const NotebookHolder* holderAt(const PageSlot& slot) {
    for (const NotebookHolder& h : kHolders)
        if (h.slot.notebook == slot.notebook && h.slot.index == slot.index) return &h;
    return nullptr;
}

}  // namespace tallymere
