#include "app/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QMenuBar>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "base/version.hpp"
#include "config/ini_file.hpp"
#include "config/settings.hpp"
#include "online/online_commands.hpp"
#include "ui/browser.hpp"
#include "ui/icons.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/recovery_file.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_page.hpp"
#include "ui/sheet_document.hpp"
#include "ui/window_placement.hpp"

namespace tallymere {

namespace {

std::size_t at(Notebook n) { return static_cast<std::size_t>(n); }

// The header strip above the report pane: white, with a 2 px groove line at its bottom.
class HeaderStrip : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor(0xA0, 0xA0, 0xA0));
        painter.drawLine(0, height() - 2, width(), height() - 2);
        painter.setPen(QColor(0xE0, 0xE0, 0xE0));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// How each tool bar shows its buttons.
struct ToolBarLook {
    QSize button;  // button size
    bool fixed;  // exactly that size, or at least that wide (a caption
        // beside its image widens the button rather than being cut)
    int icon;  // icon size in pixels
    bool whitePanel;  // white, borderless, 13 px captions (the top panel)
};

ToolBarLook lookOf(Place place) {
    switch (place) {
        case Place::ToolBar1: return {{65, 32}, false, 16, true};
        case Place::ToolBar3: return {{70, 32}, false, 16, true};
        case Place::ToolBar6: return {{55, 28}, false, 16, false};
        default: break;
    }
    return {{120, 25}, false, 32, false};  // ToolBar2
}

// The narrowest window width at which the pages keep three fifths of the
// width (width × 3 div 5) and both sides still have their minimum widths.
// The width a side of the window needs: its minimum, with every tool bar on
// it at full length (a tool bar's own minimum hides buttons behind its arrow).
int neededWidth(const QWidget* side) {
    int width = side->minimumSizeHint().width();
    for (const QToolBar* bar : side->findChildren<QToolBar*>()) width = std::max(width, bar->sizeHint().width());
    return width;
}

// The frame rectangle that a saved geometry holds (QWidget::saveGeometry
// writes a magic number, a version and then the frame geometry), or nothing
// when the bytes are no saved geometry.
std::optional<QRect> savedFrame(const QByteArray& geometry) {
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB) return std::nullopt;
    return frame;
}

// Whether a window in this frame can be seen and taken by its title bar: the
// middle of the title bar lies on one of the present screens.
bool onAScreen(const QRect& frame) {
    const QPoint titleBar(frame.center().x(), frame.top() + 10);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(titleBar)) return true;
    return false;
}

int narrowestWidth(int leftMin, int rightMin, int handle) {
    int width = (leftMin * 5 + 2) / 3;  // the smallest with width × 3 div 5 >= leftMin
    while (width - width * 3 / 5 - handle < rightMin) ++width;
    return width;
}

// The width a tool button needs for its image and its whole caption: the
// style's margins around them, without the spare room of Qt's own size hint.
int captionRoom(const QToolButton* button) {
    // Blanks included: the button elides a caption that does not fit, blanks and all.
    const QString caption = button->text();
    QStyleOptionToolButton option;
    option.initFrom(button);
    option.text = caption;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.toolButtonStyle = button->toolButtonStyle();
    option.subControls = QStyle::SC_ToolButton;
    const int image = option.icon.isNull() ? 0 : option.iconSize.width() + 4;  // Qt's gap beside the image
    const QSize content(image + button->fontMetrics().horizontalAdvance(caption), button->fontMetrics().height());
    return button->style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, button).width();
}

}  // namespace

MainWindow::MainWindow(std::filesystem::path settingsDir, QWidget* parent)
    : QMainWindow(parent), settingsDir_(std::move(settingsDir)) {
    setObjectName("Form1");
    setWindowTitle(QString::fromUtf8(kTitle.data(), static_cast<qsizetype>(kTitle.size())));
    setFont(ui::programFont(15));
    // The tool bars' and menu bar's arrows from the program's own images.
    ui::useOwnStandardIcons();
    // The program's icon, for this window and every window opened later.
    QApplication::setWindowIcon(ui::programIcon());

    createActions();
    createFrame();
    createFileMenu();
    createMenus();
    createStatusBar();
    updateMinimumWidth();
    // Inside the free area of the screen; a saved place and size replace it.
    ui::placeOnScreen(this, QSize(860, 568).expandedTo({minimumWidth(), 0}));
    qdmrpz();
    updateMinimumWidth();
}

MainWindow::~MainWindow() = default;

// ---- construction ------------------------------------------------------------

// One action for every row of the function table; a row with nothing to
// open or run shows as disabled.
void MainWindow::createActions() {
    for (const FunctionEntry& e : functionEntries()) {
        // The menus show the caption with its access letter, the tool bars the caption alone.
        auto* a = new QAction(QString::fromUtf8(e.menuText ? e.menuText : e.caption), this);
        a->setObjectName(e.action);
        a->setCheckable(e.role == Role::Function);
        a->setIconText(QString::fromUtf8(e.buttonText ? e.buttonText : e.caption));
        // Images on the tool bars only: in the menus a checked function keeps its check mark.
        a->setIcon(ui::actionIcon(e.action));
        a->setIconVisibleInMenu(false);
        a->setEnabled(e.role != Role::Window || e.window);
        connect(a, &QAction::triggered, this, [this, &e] { openFunction(e); });
        actions_[e.action] = a;
    }
    actions_.find(kStartFunction)->second->setChecked(true);
}

void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    const std::pair<Place, const char*> menus[] = {{Place::TestMenu, "检验(&T)"},
                                                   {Place::ToolsMenu, "工具(&O)"},
                                                   {Place::UpdateMenu, "更新(&U)"},
                                                   {Place::HelpMenu, "帮助(&H)"}};
    for (const auto& [place, title] : menus) {
        QMenu* menu = bar->addMenu(title);
        std::optional<int> group;
        for (const FunctionEntry& e : functionEntries())
            for (const Placement& p : e.shownIn) {
                if (p.place != place) continue;
                if (group && *group != p.group) menu->addSeparator();
                group = p.group;
                menu->addAction(actions_.at(e.action));
            }
    }
}

QToolBar* MainWindow::createToolBar(const char* name, QWidget* parent, Place place) {
    const ToolBarLook look = lookOf(place);
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (look.icon) bar->setIconSize({look.icon, look.icon});
    if (look.whitePanel) {
        // White and without frame or spacing, captions at 13 px so that they fit the buttons.
        ui::paintWhite(bar);
        ui::followPalette(bar, [](QWidget* w) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Button, ui::pageColour(pal));  // the style paints the bar's panel in this colour
            w->setPalette(pal);
        });
        bar->layout()->setSpacing(0);
        bar->layout()->setContentsMargins(0, 0, 0, 0);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setFont(ui::programFont(13));
    }
    std::optional<int> group;
    for (const FunctionEntry& e : functionEntries())
        for (const Placement& p : e.shownIn) {
            if (p.place != place) continue;
            if (group && *group != p.group) bar->addSeparator();
            group = p.group;
            QAction* a = actions_.at(e.action);
            bar->addAction(a);
            QWidget* button = bar->widgetForAction(a);
            // The format buttons are reached by Tab and by their access keys too.
            if (place == Place::ToolBar2) button->setFocusPolicy(Qt::StrongFocus);
            if (look.fixed) {
                button->setFixedSize(look.button);
            } else {
                // The design width, or what the image and the whole caption
                // need where that is more. Fixed, since a tool bar lays its
                // buttons out at their size hint and hides what does not fit.
                int room = captionRoom(qobject_cast<QToolButton*>(button));
                // The format buttons get the marker image only when chosen: room for it too.
                if (place == Place::ToolBar2 && a->icon().isNull()) room += look.icon + 4;
                button->setFixedWidth(std::max(look.button.width(), room));
                if (look.whitePanel) {
                    button->setFixedHeight(look.button.height());
                } else {
                    button->setMinimumHeight(look.button.height());
                }
            }
        }
    return bar;
}

// The frame around the pages: the top panel with its tool bars, the page
// notebook on the left, the report pane on the right.
void MainWindow::createFrame() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topPanel1_ = new QFrame(central);
    topPanel1_->setObjectName("topPanel1");
    topPanel1_->setFixedHeight(35);
    topPanel1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ui::paintWhite(topPanel1_);
    column->addWidget(topPanel1_);
    auto* top = new QHBoxLayout(topPanel1_);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(createToolBar("ToolBar1", topPanel1_, Place::ToolBar1), 1);
    QToolBar* bar3 = createToolBar("ToolBar3", topPanel1_, Place::ToolBar3);
    bar3->setMinimumWidth(143);
    top->addWidget(bar3);

    splitter1_ = new QSplitter(Qt::Horizontal, central);
    splitter1_->setObjectName("Splitter1");
    splitter1_->setHandleWidth(5);
    splitter1_->setChildrenCollapsible(false);
    column->addWidget(splitter1_, 1);
    setCentralWidget(central);

    // Left: the function pages, made as their functions are first opened.
    auto* leftPanel1 = new QWidget(splitter1_);
    leftPanel1->setObjectName("leftPanel1");
    auto* left = new QVBoxLayout(leftPanel1);
    left->setContentsMargins(0, 0, 0, 0);
    // On a low screen (a laptop, a display at 2× scale) the pages scroll
    // rather than hold the window taller than the screen.
    pageScroll_ = new QScrollArea(leftPanel1);
    pageScroll_->setObjectName("pageScroll");
    pageScroll_->setFrameShape(QFrame::NoFrame);
    pageScroll_->setWidgetResizable(true);
    auto* mainNotebook1 = new QStackedWidget;
    mainNotebook1->setObjectName("mainNotebook1");
    ui::paintWhite(mainNotebook1);
    pageScroll_->setWidget(mainNotebook1);
    left->addWidget(pageScroll_);
    notebooks_[at(Notebook::Main)] = mainNotebook1;

    // Right: the report pane under its header strip.
    auto* rightPanel1 = new QWidget(splitter1_);
    rightPanel1->setObjectName("rightPanel1");
    auto* right = new QVBoxLayout(rightPanel1);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(createToolBar("ToolBar6", rightPanel1, Place::ToolBar6));
    auto* panel10 = new HeaderStrip("计算结果", rightPanel1);
    panel10->setObjectName("Panel10");
    panel10->setFixedHeight(22);
    panel10->setAlignment(Qt::AlignCenter);
    panel10->setContentsMargins(0, 0, 0, 2);
    ui::paintWhite(panel10);
    right->addWidget(panel10);
    jg1_ = new ui::ReportPane(rightPanel1);
    right->addWidget(jg1_, 1);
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
    dataFileStatus_ = new QLabel(bar);
    dataFileStatus_->setObjectName("dataFileStatus");
    bar->addPermanentWidget(dataFileStatus_);
}

// ---- data files ------------------------------------------------------------------

namespace {
// Where the recent data files are kept in kf.ini.
constexpr char kRecentSection[] = "RecentData";
constexpr int kRecentCount = 5;
std::string recentKey(int i) { return "file" + std::to_string(i + 1); }
}  // namespace

void MainWindow::createFileMenu() {
    QMenu* menu = menuBar()->addMenu("文件(&F)");
    menu->setObjectName("fileMenu");
    const auto add = [&](const char* name, const QString& caption, QKeySequence keys, auto slot) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        menu->addAction(a);
        actions_[name] = a;
    };
    // Opening shows the sheet (the t test page unless the F test page is open).
    add("openData", "打开数据(&O)…", QKeySequence::Open, [this] {
        if (fun_num_ != "7" && fun_num_ != "8" && fun_num_ != "9") dkwz("7");
        sheetPage(true)->openData();
    });
    add("saveData", "保存数据(&S)", QKeySequence::Save, [this] { sheetPage(true)->saveData(); });
    add("saveDataAs", "数据另存为(&A)…", QKeySequence("Ctrl+Shift+S"), [this] { sheetPage(true)->saveDataAs(); });
    menu->addSeparator();
    for (int i = 0; i < kRecentCount; ++i) {
        auto* a = new QAction(QString("&%1").arg(i + 1), this);  // its file name comes with the list
        a->setObjectName(QString("recentData%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, i] {
            const QString file = recent_.value(i);
            if (fun_num_ != "7" && fun_num_ != "8" && fun_num_ != "9") dkwz("7");
            sheetPage(true)->openDataAsking(file);
        });
        menu->addAction(a);
        recentActions_[static_cast<std::size_t>(i)] = a;
    }
    // Where desktop users look for it; the 检验 menu keeps it too.
    menu->addSeparator();
    menu->addAction(actions_.at("tch"));
}

ui::SampleSheetPage* MainWindow::sheetPage(bool make) {
    const PageSlot& slot = findPageCode("7")->page;
    const auto& made = pages_[at(slot.notebook)];
    if (!make && made.find(slot.index) == made.end()) return nullptr;
    return qobject_cast<ui::SampleSheetPage*>(pageAt(slot));
}

void MainWindow::connectSheetPage(ui::SampleSheetPage* page) {
    connect(page, &ui::SampleSheetPage::dataFileChanged, this,
            [this, page] { dataFileStatus_->setText(page->document()->statusText()); });
    connect(page, &ui::SampleSheetPage::dataFileUsed, this, &MainWindow::rememberDataFile);
}

// The recent files are a convenience: a kf.ini that cannot be read or
// written leaves the list as it is, without a message.
void MainWindow::rememberDataFile(const QString& file) {
    recent_.removeAll(file);
    recent_.prepend(file);
    while (recent_.size() > kRecentCount) recent_.removeLast();
    updateRecentMenu();
    try {
        const std::filesystem::path ini = config::getinifn(settingsDir_);
        config::IniFile text = config::IniFile::load(ini);
        for (int i = 0; i < kRecentCount; ++i)
            text.setValue(kRecentSection, recentKey(i), recent_.value(i).toStdString());
        text.save(ini);
    } catch (const std::exception&) {}
}

void MainWindow::updateRecentMenu() {
    for (int i = 0; i < kRecentCount; ++i) {
        QAction* a = recentActions_[static_cast<std::size_t>(i)];
        a->setVisible(i < recent_.size());
        if (i < recent_.size()) a->setText(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(recent_[i])));
    }
}

void MainWindow::offerRecovery() {
    // A data folder of another user's is not used; the program goes on without.
    if (const QString refusal = ui::recovery::refusal(); !refusal.isEmpty()) ui::showError(this, refusal);
    if (!ui::recovery::exists()) return;
    if (!ui::confirmMessage(this, "恢复数据", "上次程序没有正常退出，数据表中有未保存的数据。是否恢复这些数据？")) {
        ui::recovery::remove();
        return;
    }
    dkwz("7");
    sheetPage(true)->restoreRecovery();
}

// Settings read at start: decimals, remembered page, window switches.
void MainWindow::qdmrpz() {
    const config::StartupSettings s = config::qdmrpz(settingsDir_);
    decimals_ = s.decimals;
    save_fun_ = s.save_fun;
    fun_num_ = s.fun_num;
    restoreWindowGeometry(s.geometry);
    if (s.win_max) setWindowState(windowState() | Qt::WindowMaximized);
    topPanel1_->setVisible(s.toolbar);
    if (s.error) ui::showError(this, QString::fromStdString(*s.error));
    try {
        const config::IniFile text = config::IniFile::load(config::getinifn(settingsDir_));
        for (int i = 0; i < kRecentCount; ++i)
            if (const auto file = text.value(kRecentSection, recentKey(i)); file && !file->empty())
                recent_.append(QString::fromStdString(*file));
    } catch (const std::exception&) {}
    updateRecentMenu();
}

// The window where the user left it, when that is on a present screen (else
// it stays centred at its design size). Whether it starts maximised is
// win_max's to say, not the saved geometry's. The splitter follows at the
// first showing, once the window has its size.
void MainWindow::restoreWindowGeometry(const config::WindowGeometry& saved) {
    savedGeometry_ = saved;
    const QByteArray geometry = QByteArray::fromBase64(QByteArray::fromStdString(saved.geometry));
    const std::optional<QRect> frame = savedFrame(geometry);
    if (frame && onAScreen(*frame) && restoreGeometry(geometry))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// The window's geometry and splitter at exit, written when they differ from
// what the start read.
void MainWindow::writeWindowGeometry() {
    const config::WindowGeometry now{saveGeometry().toBase64().toStdString(),
                                     splitter1_->saveState().toBase64().toStdString()};
    if (now.geometry == savedGeometry_.geometry && now.splitter == savedGeometry_.splitter) return;
    config::writeWindowGeometry(settingsDir_, now);
    savedGeometry_ = now;
}

ui::PageServices MainWindow::pageServices() {
    return {jg1_, [this] { return decimals_; }};
}

// ---- pages -------------------------------------------------------------------

QStackedWidget* MainWindow::notebook(Notebook which) {
    if (!notebooks_[at(which)]) pageAt(findHolder(which)->slot);  // the holder makes it
    return notebooks_[at(which)];
}

QWidget* MainWindow::pageAt(const PageSlot& slot) {
    std::map<int, QWidget*>& made = pages_[at(slot.notebook)];
    if (const auto found = made.find(slot.index); found != made.end()) return found->second;
    QStackedWidget* parent = notebook(slot.notebook);

    QWidget* page = nullptr;
    if (const NotebookHolder* holder = holderAt(slot)) {
        page = new QWidget(parent);
        page->setObjectName(holder->pageName);
        page->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        if (holder->toolBar2) layout->addWidget(createToolBar("ToolBar2", page, Place::ToolBar2));
        auto* inner = new QStackedWidget(page);
        inner->setObjectName(holder->notebookName);
        layout->addWidget(inner, 1);
        notebooks_[at(holder->notebook)] = inner;
    } else {
        page = slot.make(pageServices(), parent);
        if (auto* sheet = qobject_cast<ui::SampleSheetPage*>(page)) connectSheetPage(sheet);
    }
    // The notebook keeps its pages in index order, whichever was made first.
    const int position = static_cast<int>(std::distance(made.begin(), made.lower_bound(slot.index)));
    parent->insertWidget(position, page);
    made[slot.index] = page;
    updateMinimumWidth();  // a new page may need more room
    return page;
}

void MainWindow::showWithParents(const PageSlot& slot, QWidget* page) {
    notebook(slot.notebook)->setCurrentWidget(page);
    if (const NotebookHolder* holder = findHolder(slot.notebook)) showWithParents(holder->slot, pageAt(holder->slot));
}

void MainWindow::showInitialPages() {
    for (const FunctionEntry* e = findFunction(kStartFunction); e; e = e->then ? findFunction(e->then) : nullptr)
        showWithParents(e->page, pageAt(e->page));
}

// ---- navigation ----------------------------------------------------------------

QAction* MainWindow::action(const char* name) const { return findChild<QAction*>(name); }

QString MainWindow::statusText(int panel) const { return (panel == 0 ? status0_ : status1_)->text(); }

void MainWindow::checkFunction(const char* name) {
    for (const FunctionEntry& e : functionEntries())
        if (e.role == Role::Function) actions_.at(e.action)->setChecked(std::string_view(e.action) == name);
}

void MainWindow::setStatus(const QString& name, const QString& description) {
    status0_->setText(name);
    status1_->setText(description);
}

// The selected format's button in ToolBar2 carries the marker image.
void MainWindow::markFormat(const char* name) {
    const QIcon marker = ui::markerIcon();
    for (const FunctionEntry& e : functionEntries())
        if (e.role == Role::Format)
            actions_.at(e.action)->setIcon(std::string_view(e.action) == name ? marker : QIcon());
}

void MainWindow::openFunction(const FunctionEntry& e) {
    if (e.role == Role::Window) return openWindow(e);
    if (e.role == Role::Command) return (this->*e.command)();
    if (e.role == Role::Mode) {
        const FunctionEntry* owner = findFunction(e.of);
        if (!actions_.at(owner->action)->isChecked()) openFunction(*owner);
        if (auto* functionPage = qobject_cast<ui::FunctionPage*>(pageAt(e.page))) e.enter(*functionPage);
        return;
    }

    QWidget* page = pageAt(e.page);
    if (e.role == Role::Function) {
        showWithParents(e.page, page);
        checkFunction(e.action);
        setStatus(QString::fromUtf8(e.status0), QString::fromUtf8(e.status1));
    } else {
        notebook(e.page.notebook)->setCurrentWidget(page);  // within the four-fold page only
        markFormat(e.action);
    }
    if (e.pageCode) fun_num_ = e.pageCode;
    if (e.then) return openFunction(*findFunction(e.then));
    if (auto* functionPage = qobject_cast<ui::FunctionPage*>(page)) {
        if (e.enter) {
            e.enter(*functionPage);
        } else {
            functionPage->openPage();
        }
    }
    if (e.clearsPane) jg1_->clearjg();
}

// A new window each time, shown beside the main window without blocking it,
// and destroyed when closed.
void MainWindow::openWindow(const FunctionEntry& e) {
    if (!e.window) return;
    QWidget* window = e.window(*this);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void MainWindow::dkwz(std::string code) {  // a copy: the functions below overwrite fun_num_
    const FunctionEntry* e = findPageCode(code);
    if (!e) return;
    if (e->role == Role::Format) {
        // A format opens its function page first ("1-2": sgb, then fssgs).
        const NotebookHolder* holder = findHolder(e->page.notebook);
        for (const FunctionEntry& owner : functionEntries())
            if (owner.role == Role::Function && owner.page.notebook == holder->slot.notebook &&
                owner.page.index == holder->slot.index) {
                openFunction(owner);
                if (owner.then && std::string_view(owner.then) == e->action) return;  // done by the function
            }
    }
    openFunction(*e);
}

// ---- start, resize, exit ---------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    if (save_fun_) {
        dkwz(fun_num_);
    } else {
        openFunction(*findFunction(kStartFunction));
    }
    // A remembered code that selects nothing leaves the window on its initial pages.
    if (pages_[at(Notebook::Main)].empty()) showInitialPages();
    // Once the window is on the screen.
    QTimer::singleShot(0, this, &MainWindow::offerRecovery);
    // The splitter as the user left it, until the next resize.
    if (!savedGeometry_.splitter.empty())
        splitter1_->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(savedGeometry_.splitter)));
    // The whole window on the screen, title bar included, with the first
    // page's width; again once a window manager has put its frame around it.
    // A place and size the user left stay as they were where they still fit:
    // one left on a larger screen, or at another scale, is brought inside.
    ui::keepFrameOnScreenOnceFramed(this);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The pages take three fifths of the width; the splitter's position lasts
    // until the next resize.
    const int left = width() * 3 / 5;
    splitter1_->setSizes({left, std::max(width() - left - splitter1_->handleWidth(), 0)});
}

// The window is never so narrow that the three-fifths rule would squeeze a
// page or the report pane below its minimum width, or that a tool bar button
// would hide behind the tool bar's extension arrow.
void MainWindow::updateMinimumWidth() {
    // The pages scroll up and down only: their width counts in full, with
    // room for the scroll bar.
    const int pages = std::max(neededWidth(splitter1_->widget(0)), neededWidth(pageScroll_->widget())) +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pageScroll_);
    const int width = narrowestWidth(pages, neededWidth(splitter1_->widget(1)), splitter1_->handleWidth());
    const int before = this->width();
    setMinimumWidth(std::max(width, topPanel1_->sizeHint().width()));
    if (isVisible() && this->width() > before) ui::keepFrameOnScreen(this);  // widened: still on the screen
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Unsaved data first: 取消 (or a save that failed) keeps the window open.
    ui::SampleSheetPage* sheet = sheetPage(false);
    // An open or save still running, or unsaved data that stay.
    if (sheet && (sheet->document()->busy() || !sheet->maySetAsideChanges())) {
        event->ignore();
        return;
    }
    // A normal exit leaves no recovery file.
    if (sheet) sheet->removeRecovery();
    // An online command under way ends, and a reachability probe still
    // running is abandoned; exit never waits on the network.
    if (online_) {
        online_->cancel();
        online_->abandonProbes();
    }
    ui::runGuarded(this, [this] {
        config::writeOnExit(settingsDir_, save_fun_, fun_num_);
        writeWindowGeometry();
    });
    event->accept();
}

void MainWindow::setMaximised(bool on) {
    const Qt::WindowStates normal = windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    setWindowState(on ? normal | Qt::WindowMaximized : normal);
}

void MainWindow::setToolBarShown(bool on) { topPanel1_->setVisible(on); }

void MainWindow::tchExecute() {
    if (close()) QApplication::quit();
}

void MainWindow::showOnlineWait(bool waiting) {
    if (!waiting) {
        QApplication::restoreOverrideCursor();
        if (onlineWait_) {
            onlineWait_->disconnect(this);
            onlineWait_->hide();
            onlineWait_->deleteLater();
        }
        return;
    }
    // The busy cursor, not the wait cursor: the windows still answer.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto* box = new QProgressDialog("正在连接服务器……", "取消", 0, 0, this);
    box->setObjectName("onlineWait");
    box->setWindowTitle(windowTitle());
    box->setAutoClose(false);
    box->setAutoReset(false);
    // 取消 and Esc end the wait; nothing is shown after that.
    connect(box, &QProgressDialog::canceled, this, [this] { online_->cancel(); });
    onlineWait_ = box;
    // A service that answers at once shows no box at all.
    QTimer::singleShot(kOnlineWaitShownAfterMs, box, &QWidget::show);
}

online::OnlineCommands& MainWindow::online() {
    if (!online_) {
        online_ = online::loadOnlineCommands(
            online::onlineModulePath(), settingsDir_,
            online::Prompts{
                [this](const QString& text) { ui::showMessage(this, text); },
                [this](const QString& title, const QString& text) { return ui::confirmMessage(this, title, text); },
                [](const QUrl& address) { return ui::openInBrowser(address); },
                [this](bool waiting) { showOnlineWait(waiting); }});
    }
    return *online_;
}

void MainWindow::jcgxExecute() {
    ui::runGuarded(this, [this] { online().jcgxpro(); });
}

void MainWindow::bzhExecute() {
    ui::runGuarded(this, [this] { online().bzhExecute(); });
}

}  // namespace tallymere
