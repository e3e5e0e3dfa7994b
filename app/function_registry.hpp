#pragma once
// The function table of the main window: one row for every action of its
// menus and tool bars, saying where the action appears, what it shows and
// records, and how its page or window is made. The main window builds its
// actions, menus and tool bars from the table and runs every row through
// one openFunction(); adding a function page is one row here plus the
// page's own files in ui/. The pinyin names are explained in docs/glossary.md.

#include <span>
#include <string_view>
#include <vector>

class QWidget;

namespace tallymere::ui {
class FunctionPage;
struct PageServices;
}  // namespace tallymere::ui

namespace tallymere {

class MainWindow;

// The menus of the main menu, in their order, and the tool bars.
enum class Place {
    TestMenu,  // "检验"
    ToolsMenu,  // "工具"
    UpdateMenu,  // "更新"
    HelpMenu,  // "帮助"
    ToolBar1,  // the function buttons (top panel)
    ToolBar3,  // settings and exit (top panel, right)
    ToolBar6,  // the value tables (above the report pane)
    ToolBar2,  // the four-fold formats (on the four-fold page)
};

// One appearance of an action. Within a menu or tool bar the actions come in
// table order, and a separator stands wherever the group number changes.
struct Placement {
    Place place;
    int group = 0;
};

// The notebooks (page stacks without tabs) that hold the function pages.
enum class Notebook {
    Main,  // mainNotebook1, on the left of the window
    ChiSquare,  // kfNotebook1, on page kfPage0 of mainNotebook1
    FourFold,  // sgbNotebook1, on page kfsgbPage0 of kfNotebook1, under ToolBar2
};

// Makes a function page; called the first time one of its functions opens.
using PageFactory = ui::FunctionPage* (*)(const ui::PageServices& services, QWidget* parent);
// What a function does to its page when it opens it, in place of the page's
// openPage(): the t and F tests enter their shared page each in its own way.
using PageEntry = void (*)(ui::FunctionPage& page);
// Makes a new secondary window; called each time its action runs.
using WindowFactory = QWidget* (*)(MainWindow& main);

// Where a function's page lives: its notebook and its index there. A slot
// that holds a further notebook (see NotebookHolder) has no factory.
struct PageSlot {
    Notebook notebook = Notebook::Main;
    int index = 0;
    PageFactory make = nullptr;
};

enum class Role {
    Function,  // one of the checked function actions: shows its page and the pages above it,
    // checks itself, writes the status texts and records its page code
    Format,  // a format of the four-fold page: shows its page within its notebook only,
    // carries the ToolBar2 marker and records its page code
    Window,  // opens a new secondary window each time, without blocking the main window
    Command,  // runs a command of the main window
    Mode,  // a mode of a function's page: opens that function first unless it is the
    // current one, then enters the mode (`enter`) on the page
};

// One action of the main window. A Function or Format row stands for the
// handler that the action's name and "Execute" make (sgbExecute, hclExecute…).
struct FunctionEntry {
    const char* action;  // the action's name
    const char* caption;  // caption (of the tool-bar button too, unless buttonText)
    const char* menuText = nullptr;  // the menu's caption: the caption with its access letter
    Role role;
    std::vector<Placement> shownIn;  // menus and tool bars that show it
    const char* buttonText = nullptr;  // tool-bar caption where it differs from the caption
    const char* pageCode = nullptr;  // the page code (fun_num) it records
    const char* status0 = nullptr;  // status panel 0: the function's name
    const char* status1 = nullptr;  // status panel 1: its one-line description
    bool clearsPane = false;  // clears the report pane as its last step
    PageSlot page{};  // Function and Format rows
    PageEntry enter = nullptr;  // entering the page, where openPage() is not enough
    const char* of = nullptr;  // Mode rows: the function whose page it is on
    const char* then = nullptr;  // an action run next, in place of the page work
    WindowFactory window = nullptr;  // Window rows: makes the window; a row without one is disabled
    void (MainWindow::*command)() = nullptr;  // Command rows
};

// A page that holds a further notebook: made, with its notebook (and tool
// bar), when a page inside is first needed.
struct NotebookHolder {
    Notebook notebook;  // the notebook it holds
    const char* pageName;  // kfPage0, kfsgbPage0
    const char* notebookName;
    PageSlot slot;  // where the holder itself lives
    bool toolBar2 = false;  // ToolBar2 above the notebook
};

// Every action of the main window, in menu order.
std::span<const FunctionEntry> functionEntries();
// The holder pages of the notebooks below mainNotebook1.
std::span<const NotebookHolder> notebookHolders();

// The row of an action, or nullptr.
const FunctionEntry* findFunction(std::string_view action);
// The Function or Format row that records a page code, or nullptr.
const FunctionEntry* findPageCode(std::string_view code);
// The holder of a notebook, or nullptr for mainNotebook1.
const NotebookHolder* findHolder(Notebook notebook);
// The holder at a page slot, or nullptr when a page sits there.
const NotebookHolder* holderAt(const PageSlot& slot);

// The function that the window opens on when no page is remembered.
inline constexpr std::string_view kStartFunction = "sgb";

}  // namespace tallymere
