// The grids' paste: any clipboard text pastes into a grid without changing
// its size or its headers, and a block copied from a grid whose cells hold
// no TAB, line break or leading quote pastes back as the same cells.

#include <string>

#include "fuzz_support.hpp"
#include "stats/text_grid.hpp"

using namespace tallymere;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);

    TextGrid grid(7, 6);
    grid.setCell(3, 0, "变量3");
    grid.setFocus(2, 2);
    StringGridPasteText(grid, text);
    FUZZ_CHECK(grid.ColCount() == 7 && grid.RowCount() == 6);
    FUZZ_CHECK(grid.cell(3, 0) == "变量3");
    for (int r = 0; r < 6; ++r) FUZZ_CHECK(grid.cell(0, r).empty());

    // Copy the pasted block and paste it elsewhere: the same cells, where
    // every cell of the block is a text the block format can carry, in a
    // block of at least two columns (a line without a TAB splits at blanks).
    bool carried = true;
    for (int r = 2; r < 6; ++r)
        for (int c = 2; c < 7; ++c) {
            const std::string& cell = grid.cell(c, r);
            carried = carried && cell.find_first_of("\t\r\n") == std::string::npos && !cell.starts_with('"');
        }
    if (carried) {
        grid.setSelection({2, 2, 6, 5});
        const std::string block = StringGridSelectText(grid);
        TextGrid copy(7, 6);
        copy.setFocus(2, 2);
        StringGridPasteText(copy, block);
        for (int r = 2; r < 6; ++r)
            for (int c = 2; c < 7; ++c) FUZZ_CHECK(copy.cell(c, r) == grid.cell(c, r));
    }

    for (std::string_view line : pasteLines(text)) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        const std::vector<std::string> fields = pasteFields(line);
        FUZZ_CHECK(fields.size() <= line.size() + 1);
    }
    return 0;
}
