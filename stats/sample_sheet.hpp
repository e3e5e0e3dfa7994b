#pragma once
// Gathering samples from the sample data sheet, the step that the t test and
// F test pages and the command line share before a test is computed.
//
// The sheet is a TextGrid: row 1 holds the variable names, data start in
// row 2, sample column k (C k) is grid column k.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/samples.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// The most the sample data sheet takes in at once, from a paste, a data file
// opened into it or a data file that the command line reads: bytes of
// UTF-8 text (of a file: as stored), cells counted as lines × the longest
// line (rows × the widest row of a file), since the sheet must hold that
// rectangle, and a cell length no number ever needs. Anything larger is
// refused whole, before a cell changes.
inline constexpr std::size_t kSheetInputMaxBytes = std::size_t{64} << 20;
inline constexpr std::size_t kSheetInputMaxCells = 1'000'000;
inline constexpr std::size_t kSheetCellMaxChars = 1000;
// The widest file the sheet opens: an Excel worksheet's columns, so that
// every sheet opened can be saved in every format. A paste never adds
// columns (fields beyond the last one are left out).
inline constexpr std::size_t kSheetMaxColumns = 16'384;

// Where data for the sheet come from; a refusal names it.
enum class SheetSource { Paste, File };

// Checks data meant for the sheet against those limits and throws a
// CheckError that names the limit passed, as soon as one is. A text is fed
// in blocks of whole lines in their order (a whole text is one block), cut
// into fields as the paste cuts them (rule); a reader that cuts fields
// itself feeds them one by one (startLine, addField), and one that finds
// cells by their place (a workbook) feeds those (addCellAt).
class SheetInputCheck {
public:
    explicit SheetInputCheck(PasteRule rule = PasteRule::Text, SheetSource source = SheetSource::Paste)
        : rule_(rule), source_(source) {}
    void addLines(std::string_view block);
    // Refuses at once a text known to take at least `bytes` bytes (counted
    // by addLines as they come; this counts nothing).
    void checkLeastBytes(std::size_t bytes) const;
    // A further line (row) begins; its fields follow.
    void startLine();
    // The next field of the current line. The limits are judged here, each
    // only where it can be passed: a line no wider than the widest before
    // it has passed the column limit already.
    void addField(std::string_view field) {
        ++fields_;
        if (field.size() > kSheetCellMaxChars) checkChars(field, lines_);
        if (fields_ > widest_) checkColumns(fields_);
        if (lines_ * std::max(widest_, fields_) > kSheetInputMaxCells) checkCells(lines_ * std::max(widest_, fields_));
    }
    // A cell at (row, column), both from 0, in any order.
    void addCellAt(std::size_t row, std::size_t column, std::string_view text);

private:
    void checkChars(std::string_view field, std::size_t line) const;
    void checkCells(std::size_t cells) const;
    void checkColumns(std::size_t columns) const;
    PasteRule rule_;
    SheetSource source_;
    std::size_t bytes_ = 0;
    std::size_t lines_ = 0;
    std::size_t widest_ = 0;
    std::size_t fields_ = 0;  // of the current line
};

// A column chosen in a column picker: the sheet column (1 for C1) and the
// picker's text ("C1"), which names a sample without a variable name.
struct ColumnChoice {
    int column = 1;
    std::string pickerText;
};

// The values of a sheet column: rows 2, 3, ... down to the first empty cell.
// Nothing in the sheet changes. A column outside the sheet is a CheckError;
// so is a non-empty cell below the first empty one (a value would be left
// out), naming the column by its picker text and the empty row by the
// sheet's own number (grid row 2 is row 1). A cell that does not read as a
// number is a ConversionError naming its column and row and quoting it, and
// so is a variable name or cell holding a NUL byte (a binary file read as a
// sheet).
std::vector<long double> readSheetColumn(const TextGrid& sheet, const ColumnChoice& choice);

// The column's row-1 text, or "样本" followed by the picker text.
std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice);

// One chosen column read cell by cell from the top, by the rules and with
// the messages of readSheetColumn, for readers that keep only the chosen
// columns of a sheet instead of the whole sheet. A problem found (a cell that
// is not a number, a value below an empty cell) is kept, not thrown, until
// the values are taken: a reader goes on to the end of its input, whose own
// errors come first, and columns report their problems in their order.
class SheetColumnReader {
public:
    explicit SheetColumnReader(ColumnChoice choice) : choice_(std::move(choice)) {}
    const ColumnChoice& choice() const { return choice_; }
    // The cell of sheet row `row` (1: the variable name, data from row 2).
    // Rows come in increasing order; a row left out is an empty cell.
    void add(int row, std::string_view text);
    // Room for `count` values, where a reader knows how many its input can
    // hold at most: a long column then never moves while it is read.
    void reserve(std::size_t count) { values_.reserve(count); }
    // The variable name as read (empty when row 1 was empty).
    const std::string& name() const { return name_; }
    // The values from row 2 down to the first empty cell, checked as
    // readSheetColumn checks them; the first problem found is thrown.
    // `columnCount` is the sheet's number of columns, headers included.
    // With `release`, the values are moved out, and the reader holds none
    // afterwards.
    std::vector<long double> values(int columnCount, bool release);

private:
    ColumnChoice choice_;
    std::string name_;
    std::vector<long double> values_;
    int nextRow_ = 2;  // the row a value may come from next
    int emptyRow_ = 0;  // the first empty data row, once one has passed
    std::exception_ptr problem_;
};

// The chosen columns of a sheet, as the gather steps take them: the values
// of each choice are taken once.
class SheetColumns {
public:
    virtual ~SheetColumns() = default;
    // The values of a chosen column (readSheetColumn).
    virtual std::vector<long double> values(const ColumnChoice& choice) = 0;
    // The sample name of a chosen column (sampleName).
    virtual std::string name(const ColumnChoice& choice) const = 0;
};

// The columns of a whole sheet.
class GridColumns final : public SheetColumns {
public:
    explicit GridColumns(const TextGrid& sheet) : sheet_(sheet) {}
    std::vector<long double> values(const ColumnChoice& choice) override;
    std::string name(const ColumnChoice& choice) const override;

private:
    const TextGrid& sheet_;
};

// The chosen columns of a sheet read cell by cell (SheetColumnReader), the
// cells of all other columns passed over. A column chosen twice is read once.
class ReadSheetColumns final : public SheetColumns {
public:
    explicit ReadSheetColumns(std::span<const ColumnChoice> choices);
    // The highest column chosen; cells to its right need not be passed.
    int lastColumn() const { return lastColumn_; }
    // Room for `count` values in each column (SheetColumnReader::reserve).
    void reserve(std::size_t count) {
        for (SheetColumnReader& reader : readers_) reader.reserve(count);
    }
    // The cell of sheet column `column` (1 for C1) in sheet row `row`;
    // rows in increasing order for each column.
    void add(int column, int row, std::string_view text) {
        for (SheetColumnReader& reader : readers_)
            if (reader.choice().column == column) reader.add(row, text);
    }
    // Forgets every cell added, for a reader that starts its input again.
    void restart() {
        for (SheetColumnReader& reader : readers_) reader = SheetColumnReader(reader.choice());
        columnCount_ = 0;
    }
    // The sheet's number of columns, headers included, once all is read.
    void setColumnCount(int count) { columnCount_ = count; }
    std::vector<long double> values(const ColumnChoice& choice) override;
    std::string name(const ColumnChoice& choice) const override;

private:
    std::size_t readerOf(const ColumnChoice& choice) const;
    std::vector<SheetColumnReader> readers_;
    std::vector<int> takesLeft_;  // per reader: the choices whose values are still to be taken
    int lastColumn_ = 0;
    int columnCount_ = 0;
};

// Values a sample column needs: every test computes a standard deviation.
inline constexpr std::size_t kMinSampleValues = 2;

// The sample of a chosen column: its name and its values (readSheetColumn).
// A column with fewer than kMinSampleValues values is a CheckError that
// says how many it has.
Sample gatherSample(SheetColumns& sheet, const ColumnChoice& choice);
Sample gatherSample(const TextGrid& sheet, const ColumnChoice& choice);

// The two samples of a two-sample test: both columns read (readSheetColumn)
// before either is judged on its number of values, as gatherSample judges.
// Never nothing now that a column without values is refused; the optional
// stays for the callers.
std::optional<std::pair<Sample, Sample>> gatherTwoSamples(SheetColumns& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second);
std::optional<std::pair<Sample, Sample>> gatherTwoSamples(const TextGrid& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second);

}  // namespace tallymere
