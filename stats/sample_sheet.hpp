#pragma once
// Gathering samples from the sample data sheet, the step that the t test and
// F test pages and the command line share before a test is computed.
//
// The sheet is a TextGrid: row 1 holds the variable names, data start in
// row 2, sample column k (C k) is grid column k.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/samples.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// The most the sample data sheet takes in at once, from a paste or a file
// opened into it: the command line's limits of its input (bytes of UTF-8
// text, and cells counted as lines × the longest line, since the sheet must
// hold that rectangle), and a cell length no number ever needs. Anything
// larger is refused whole, before a cell changes.
inline constexpr std::size_t kSheetInputMaxBytes = std::size_t{64} << 20;
inline constexpr std::size_t kSheetInputMaxCells = 1'000'000;
inline constexpr std::size_t kSheetCellMaxChars = 1000;

// Checks a text meant for the sheet against those limits, fed in blocks of
// whole lines in their order (a whole text is one block); throws a
// CheckError that names the limit passed. Fields are cut as the paste cuts
// them (rule).
class SheetInputCheck {
public:
    explicit SheetInputCheck(PasteRule rule = PasteRule::Text) : rule_(rule) {}
    void addLines(std::string_view block);
    // Refuses at once a text known to take at least `bytes` bytes (counted
    // by addLines as they come; this counts nothing).
    void checkLeastBytes(std::size_t bytes) const;

private:
    PasteRule rule_;
    std::size_t bytes_ = 0;
    std::size_t lines_ = 0;
    std::size_t widest_ = 0;
};

// A column chosen in a column picker: the sheet column (1 for C1) and the
// picker's text ("C1"), which names a sample without a variable name.
struct ColumnChoice {
    int column = 1;
    std::string pickerText;
};

// The values of a sheet column: rows 2, 3, ... down to the first empty cell.
// A cell that does not read as a number is rewritten "0" in the sheet and
// counts as 0. A column outside the sheet is a CheckError.
std::vector<long double> readSheetColumn(TextGrid& sheet, int column);

// The column's row-1 text, or "样本" followed by the picker text.
std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice);

// The sample of a chosen column: its name and its values (readSheetColumn,
// so non-numeric cells are left rewritten "0").
Sample gatherSample(TextGrid& sheet, const ColumnChoice& choice);

// The two samples of a two-sample test, both columns read (and rewritten)
// before either is judged; nothing when either column has no value in row 2.
std::optional<std::pair<Sample, Sample>> gatherTwoSamples(TextGrid& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second);

}  // namespace tallymere
