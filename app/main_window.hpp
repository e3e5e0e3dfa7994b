#pragma once
// The main window: function pages on the left, the report pane on the right,
// menus, tool bars and a two-panel status bar; it reads the settings at start
// and writes the remembered page at exit.

#include <QMainWindow>
#include <filesystem>
#include <map>
#include <string>

#include "base/decimals.hpp"

class QAction;
class QFrame;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace tallymere::ui {
class ReportPane;
class FourCellPage;
class CountPage;
class RatePage;
class FisherPage;
class ChiSquarePPage;
class RxcPage;
class PairedPage;
class RxrPage;
}  // namespace tallymere::ui

namespace tallymere {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Reads kf.ini from settingsDir; a missing file throws the settings
    // error ("配置文件不存在"), which ends the program.
    explicit MainWindow(std::filesystem::path settingsDir, QWidget* parent = nullptr);

    // Opens the function page of a page code; an unknown code does nothing.
    void dkwz(std::string pageCode);

    const std::string& funNum() const { return fun_num_; }
    DecimalSettings decimals() const { return decimals_; }
    QString statusText(int panel) const;
    ui::ReportPane* reportPane() const { return jg1_; }
    // Any action of the window or its pages, by name.
    QAction* action(const char* name) const;

    // Function actions.
    void sgbExecute();
    void sgbgsExecute();
    void fssgsExecute();
    void fslgsExecute();
    void hclExecute();
    void pdzlExecute();
    void rrpdzlExecute();
    void pzjsqExecute();
    void qqglExecute();
    void tjyExecute();
    void fjyExecute();
    void tchExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createPages();
    void createStatusBar();
    void qdmrpz();
    void writeRememberedPage();

    // Checks one function action and unchecks the others.
    void checkFunction(const char* name);
    void setStatus(const QString& name, const QString& description);
    void showChiSquarePage(QWidget* page);
    void markFormat(const char* name);

    std::filesystem::path settingsDir_;
    DecimalSettings decimals_;
    std::string save_fun_ = "0";
    std::string fun_num_ = "1-1";
    bool shown_ = false;

    std::map<std::string, QAction*> actions_;
    QFrame* topPanel1_ = nullptr;
    QSplitter* splitter1_ = nullptr;
    QWidget* leftPanel1_ = nullptr;
    QStackedWidget* mainNotebook1_ = nullptr;
    QStackedWidget* kfNotebook1_ = nullptr;
    QStackedWidget* sgbNotebook1_ = nullptr;
    QWidget* kfPage0_ = nullptr;
    QWidget* kfsgbPage0_ = nullptr;
    ui::RxcPage* kfhclPage1_ = nullptr;
    ui::PairedPage* kfpdzlPage2_ = nullptr;
    ui::RxrPage* kfrrPage3_ = nullptr;
    QWidget* jyPage1_ = nullptr;
    QToolBar* toolBar2_ = nullptr;
    ui::FourCellPage* sgbPage0_ = nullptr;
    ui::CountPage* sgbPage1_ = nullptr;
    ui::RatePage* sgbPage2_ = nullptr;
    ui::FisherPage* fisherPage4_ = nullptr;
    ui::ChiSquarePPage* kfpzPage5_ = nullptr;
    ui::ReportPane* jg1_ = nullptr;
    QLabel* status0_ = nullptr;
    QLabel* status1_ = nullptr;
};

}  // namespace tallymere
