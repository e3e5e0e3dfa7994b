#pragma once
// Tab-separated text in and out of tallymere-cli: the one reader of the
// table and sheet files, and the one printer of grids.

#include <fstream>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "stats/text_grid.hpp"

namespace tallymere::cli {

// What a command says when its file cannot be opened, followed by the file
// name in quotes: the table commands (rxc, rxr, batch) and the sheet commands
// (ttest, ftest) have always worded it differently, and scripts may match it.
inline constexpr std::string_view kCannotOpenTable = "无法打开文件";
inline constexpr std::string_view kCannotOpenSheet = "无法读取文件";

// The stream a command reads: standard input for "" or "-", otherwise the
// file, opened into `stream`. A file that cannot be opened is a CheckError:
// cannotOpen, the file name in “”, and "。".
std::istream& openInput(const std::string& file, std::ifstream& stream, std::string_view cannotOpen);

// The rows of a tab-separated text read from a file or standard input: one
// row per line (CR LF, CR or LF; a final line break makes no further row),
// cells split by the grids' paste rule (pasteFields): a line with a TAB at
// each TAB, keeping empty cells and blanks; a line without one at runs of
// blanks. A UTF-8 byte-order mark at the start is dropped. Empty lines are
// rows without cells.
std::vector<std::vector<std::string>> readTsv(const std::string& file, std::string_view cannotOpen);

// The whole grid, headers included: cells joined by TAB, each row ended by LF.
std::string gridText(const TextGrid& grid);

}  // namespace tallymere::cli
