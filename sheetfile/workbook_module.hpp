#pragma once
// The desktop program reads and writes workbooks through a module of its
// own, opened when a workbook is first read or written, so that its start
// maps neither libxlsxwriter nor minizip and the crypto library they bring.
// tallymere_sheetfile_ondemand holds readXlsx and writeXlsx as calls into
// that module; tallymere_sheetfile holds them as they are (the command line,
// the module itself). No Qt here.

#include <filesystem>
#include <stop_token>

#include "sheetfile/sheet_file.hpp"

namespace tallymere::sheetfile {

// The module's two functions.
struct WorkbookFunctions {
    Rows (*read)(const std::filesystem::path& file, FileExtras* extras, std::stop_token stop, Progress* progress);
    void (*write)(const std::filesystem::path& file, const TableView& rows, Progress* progress);
};

// The module's entry point, by this name, gives them.
inline constexpr char kWorkbookEntry[] = "tallymere_workbook_functions";
using WorkbookEntry = const WorkbookFunctions* (*)();

// Where the program finds the module: a fixed path relative to the folder of
// the running program (empty when that is unknown); no search path is
// consulted.
std::filesystem::path workbookModulePath();

// Opens the module at `module`, a whole path (it stays loaded), and gives
// its functions. A module that is missing (or a path that is not whole) or
// that cannot be loaded is a CheckError naming the file and saying how to
// get it back.
const WorkbookFunctions& loadWorkbookModule(const std::filesystem::path& module);

}  // namespace tallymere::sheetfile
