// The entry point of the workbook module (see workbook_module.hpp): the one
// symbol the module exports.

#include <type_traits>

#include "sheetfile/workbook_module.hpp"

extern "C" __attribute__((visibility("default"))) const tallymere::sheetfile::WorkbookFunctions*
tallymere_workbook_functions() {
    static_assert(std::is_same_v<decltype(&tallymere_workbook_functions), tallymere::sheetfile::WorkbookEntry>);
    static constexpr tallymere::sheetfile::WorkbookFunctions functions{&tallymere::sheetfile::readXlsx,
                                                                       &tallymere::sheetfile::writeXlsx};
    return &functions;
}
