#pragma once
// The main window: function pages on the left, the report pane on the right,
// menus, tool bars and a two-panel status bar; it reads the settings at start
// and writes the remembered page at exit. Its actions, menus, tool bars and
// pages come from the function table in app/function_registry.cpp. The short
// pinyin names (sgb, hcl, jg, dkwz, fun_num…) are explained in docs/glossary.md.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/function_registry.hpp"
#include "base/decimals.hpp"
#include "config/settings.hpp"
#include "ui/function_page.hpp"

class QAction;
class QFrame;
class QLabel;
class QProgressDialog;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace tallymere::ui {
class ReportPane;
class SampleSheetPage;
}  // namespace tallymere::ui
namespace tallymere::online {
class OnlineCommands;
}

namespace tallymere {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Reads kf.ini from settingsDir; a missing file throws the settings
    // error ("配置文件不存在"), which ends the program.
    explicit MainWindow(std::filesystem::path settingsDir, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens the function of a page code; an unknown code does nothing.
    void dkwz(std::string pageCode);
    // Runs one row of the function table: selects its page (made on first
    // use), opens its window or runs its command.
    void openFunction(const FunctionEntry& entry);

    // The page code of the current function (fun_num).
    const std::string& funNum() const { return fun_num_; }
    // The decimal settings as they stand.
    DecimalSettings decimals() const { return decimals_; }
    // What pages and secondary windows use of the main window.
    ui::PageServices pageServices();
    // The text of status panel 0 or 1.
    QString statusText(int panel) const;
    // The report pane jg1.
    ui::ReportPane* reportPane() const { return jg1_; }
    // Any action of the window or its pages, by name.
    QAction* action(const char* name) const;
    // The settings folder that holds kf.ini.
    const std::filesystem::path& settingsDir() const { return settingsDir_; }

    // Settings that the settings window applies at once when it saves.
    // The save-page flag: whether the page code is written at exit.
    bool saveFun() const { return save_fun_; }
    void setSaveFun(bool on) { save_fun_ = on; }
    // The decimal settings that the next computation reads.
    void setDecimals(DecimalSettings decimals) { decimals_ = decimals; }
    // Whether the next t and F reports add the exact p-value and the 95% interval.
    void setExactP(bool on) { decimals_.exact_p = on; }
    // Maximises the window, or returns it to its normal, not maximised, state.
    void setMaximised(bool on);
    // Shows or hides the tool bar panel topPanel1.
    void setToolBarShown(bool on);

    // The sample data sheet page; made first when `make`, else nullptr
    // while it has not been made.
    ui::SampleSheetPage* sheetPage(bool make);
    // The data files opened or saved last, the latest first (at most five).
    const QStringList& recentDataFiles() const { return recent_; }
    // At the first showing: a recovery file left by a run that did not end
    // normally is offered for restoring.
    void offerRecovery();

    // "退出": closes the window (with the exit write) and ends the program.
    void tchExecute();
    // "检查更新": asks the maker's service for a newer version and offers its
    // download. Returns at once; the answer comes from the event loop.
    void jcgxExecute();
    // "在线帮助": asks the maker's service for the online help and opens it,
    // without waiting like jcgxExecute.
    void bzhExecute();
    // How long an online command waits before its box with 取消 shows.
    static constexpr int kOnlineWaitShownAfterMs = 300;

protected:
    // FormShow: the first showing opens the remembered page or the four-fold page.
    void showEvent(QShowEvent* event) override;
    // FormCloseQuery: the exit write (the page code, the window geometry), then the window closes.
    void closeEvent(QCloseEvent* event) override;
    // FormResize: the pages keep three fifths of the width.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The busy cursor and the box with 取消 while an online command waits.
    void showOnlineWait(bool waiting);
    // The online commands, loaded on first use; a module that cannot be
    // loaded throws the error that says so.
    online::OnlineCommands& online();
    void createActions();
    void createFrame();
    void createMenus();
    QToolBar* createToolBar(const char* name, QWidget* parent, Place place);
    void createStatusBar();
    // The 文件 menu: open, save and save as of the data sheet, and the
    // recent data files.
    void createFileMenu();
    void connectSheetPage(ui::SampleSheetPage* page);
    void rememberDataFile(const QString& file);
    void updateRecentMenu();
    void qdmrpz();
    void restoreWindowGeometry(const config::WindowGeometry& saved);
    void writeWindowGeometry();
    // Keeps the window wide enough for the pages made so far, the report pane and the tool bars.
    void updateMinimumWidth();

    // The page at a slot, made (with the holders above it) on first use.
    QWidget* pageAt(const PageSlot& slot);
    // The notebook, made with its holder page on first use.
    QStackedWidget* notebook(Notebook which);
    // Shows a page in its notebook and the holders above it in theirs.
    void showWithParents(const PageSlot& slot, QWidget* page);
    // Puts the pages of the start function in place without running it.
    void showInitialPages();
    // Checks one function action and unchecks the others.
    void checkFunction(const char* name);
    void setStatus(const QString& name, const QString& description);
    void markFormat(const char* name);
    void openWindow(const FunctionEntry& entry);

    std::filesystem::path settingsDir_;
    DecimalSettings decimals_;
    bool save_fun_ = false;
    std::string fun_num_ = "1-1";
    bool shown_ = false;
    // The geometry and splitter as kf.ini holds them.
    config::WindowGeometry savedGeometry_;

    std::map<std::string, QAction*, std::less<>> actions_;
    QFrame* topPanel1_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QScrollArea* pageScroll_ = nullptr;  // holds mainNotebook1
    std::array<QStackedWidget*, 3> notebooks_{};
    // The pages made so far, by notebook and index.
    std::array<std::map<int, QWidget*>, 3> pages_;
    ui::ReportPane* jg1_ = nullptr;
    // The update check and the online help, with their probe threads;
    // loaded from their module when one is first used.
    std::unique_ptr<online::OnlineCommands> online_;
    // While they wait for the service: 取消 (or Esc) ends the wait.
    QPointer<QProgressDialog> onlineWait_;
    QLabel* status0_ = nullptr;
    QLabel* status1_ = nullptr;
    QLabel* dataFileStatus_ = nullptr;  // the data file's name in the status line
    QStringList recent_;
    std::array<QAction*, 5> recentActions_{};
};

}  // namespace tallymere
