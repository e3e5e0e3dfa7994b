#include "stats/sample_sheet.hpp"

#include <algorithm>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"

namespace tallymere {

namespace {

// A cell of a binary file read as text (a zip, such as an .xlsx): a NUL
// byte, which no text file holds. Bytes that are not UTF-8 alone are not
// taken for binary: a name in another encoding (GBK) is still a name, and
// such a value is not a number anyway.
bool looksBinary(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The sheet's own number of grid row `row`: data row 1 is grid row 2.
std::string rowName(const ColumnChoice& choice, int row) {
    return choice.pickerText + "第" + std::to_string(row - 1) + "行";
}

void refuseBinary(const ColumnChoice& choice, int row, std::string_view text) {
    if (looksBinary(text))
        throw ConversionError(std::string(text), (row == 1 ? choice.pickerText + "的变量名" : rowName(choice, row)) +
                                                     "含有不是文字的字节，数据表应为文本（以TAB分隔的数值）。");
}

}  // namespace

namespace {

void requireColumn(const ColumnChoice& choice, int columnCount) {
    if (choice.column < 1 || choice.column >= columnCount)
        throw CheckError("数据表中没有第" + std::to_string(choice.column) + "列。");
}

std::string nameOrPicker(const std::string& name, const ColumnChoice& choice) {
    return name.empty() ? "样本" + choice.pickerText : name;
}

}  // namespace

void SheetColumnReader::add(int row, std::string_view text) {
    if (problem_) return;
    try {
        if (row == 1) {
            refuseBinary(choice_, 1, text);
            name_ = text;
            return;
        }
        // The column ends at its first empty cell (a row left out is one).
        if (emptyRow_ == 0 && (text.empty() || row > nextRow_)) emptyRow_ = nextRow_;
        if (text.empty()) return;
        // A value below it would be silently left out.
        if (emptyRow_ != 0)
            throw CheckError(rowName(choice_, emptyRow_) + "是空的，但下面还有数据（" + rowName(choice_, row) +
                             "）。一列的数值应从第1行起连续填写，请删去空行或填上数值。");
        refuseBinary(choice_, row, text);
        long double value = 0;
        if (!readsAsNumber(text, &value))
            throw ConversionError(std::string(text), rowName(choice_, row) + quoteInput(text) + "不是有效的数值。");
        values_.push_back(value);
        nextRow_ = row + 1;
    } catch (const Error&) {
        // Kept whole, its type included; running out of memory is not kept.
        problem_ = std::current_exception();
    }
}

std::vector<long double> SheetColumnReader::values(int columnCount, bool release) {
    requireColumn(choice_, columnCount);
    if (problem_) std::rethrow_exception(problem_);
    if (release) return std::move(values_);
    return values_;
}

std::vector<long double> readSheetColumn(const TextGrid& sheet, const ColumnChoice& choice) {
    requireColumn(choice, sheet.ColCount());
    SheetColumnReader reader(choice);
    reader.reserve(static_cast<std::size_t>(std::max(sheet.RowCount() - 2, 0)));
    for (int row = 1; row < sheet.RowCount(); ++row) {
        const std::string& text = sheet.cell(choice.column, row);
        if (row == 1 || !text.empty()) reader.add(row, text);
    }
    return reader.values(sheet.ColCount(), true);
}

std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice) {
    return nameOrPicker(sheet.cell(choice.column, 1), choice);
}

std::vector<long double> GridColumns::values(const ColumnChoice& choice) { return readSheetColumn(sheet_, choice); }

std::string GridColumns::name(const ColumnChoice& choice) const { return sampleName(sheet_, choice); }

ReadSheetColumns::ReadSheetColumns(std::span<const ColumnChoice> choices) {
    for (const ColumnChoice& choice : choices) {
        lastColumn_ = std::max(lastColumn_, choice.column);
        const auto same = std::find_if(readers_.begin(), readers_.end(), [&](const SheetColumnReader& reader) {
            return reader.choice().column == choice.column;
        });
        if (same != readers_.end()) {
            ++takesLeft_[static_cast<std::size_t>(same - readers_.begin())];
            continue;
        }
        readers_.emplace_back(choice);
        takesLeft_.push_back(1);
    }
}

std::size_t ReadSheetColumns::readerOf(const ColumnChoice& choice) const {
    std::size_t i = 0;
    while (i + 1 < readers_.size() && readers_[i].choice().column != choice.column) ++i;
    return i;
}

std::vector<long double> ReadSheetColumns::values(const ColumnChoice& choice) {
    const std::size_t i = readerOf(choice);
    // The last choice of a column takes its values; an earlier one a copy.
    const bool last = takesLeft_[i] <= 1;
    if (!last) --takesLeft_[i];
    return readers_[i].values(columnCount_, last);
}

std::string ReadSheetColumns::name(const ColumnChoice& choice) const {
    return nameOrPicker(readers_[readerOf(choice)].name(), choice);
}

namespace {

// The sample of a column read, once it has enough values.
Sample enoughValues(const SheetColumns& sheet, const ColumnChoice& choice, std::vector<long double> values) {
    if (values.size() < kMinSampleValues) {
        const std::string has = values.empty() ? "没有数值" : "只有" + std::to_string(values.size()) + "个数值";
        throw CheckError(choice.pickerText + "列" + has + "，每列至少需要" + std::to_string(kMinSampleValues) +
                         "个数值才能计算标准差。");
    }
    return {sheet.name(choice), std::move(values)};
}

}  // namespace

Sample gatherSample(SheetColumns& sheet, const ColumnChoice& choice) {
    return enoughValues(sheet, choice, sheet.values(choice));
}

Sample gatherSample(const TextGrid& sheet, const ColumnChoice& choice) {
    GridColumns columns(sheet);
    return gatherSample(columns, choice);
}

std::optional<std::pair<Sample, Sample>> gatherTwoSamples(SheetColumns& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second) {
    // Both columns are read (a missing column or a bad cell refused) before
    // either is judged on its number of values.
    std::vector<long double> x = sheet.values(first);
    std::vector<long double> y = sheet.values(second);
    return std::pair{enoughValues(sheet, first, std::move(x)), enoughValues(sheet, second, std::move(y))};
}

std::optional<std::pair<Sample, Sample>> gatherTwoSamples(const TextGrid& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second) {
    GridColumns columns(sheet);
    return gatherTwoSamples(columns, first, second);
}

namespace {

CheckError tooMuchForTheSheet(SheetSource source, const std::string& what) {
    if (source == SheetSource::File) return CheckError("文件超过" + what + "，无法打开。请把数据分成几个较小的文件。");
    return CheckError("粘贴的内容超过" + what + "，未粘贴。请分几次粘贴较少的数据。");
}

// Characters, not bytes: every byte that does not continue a UTF-8 sequence.
std::size_t charCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

}  // namespace

void SheetInputCheck::checkLeastBytes(std::size_t bytes) const {
    if (bytes <= kSheetInputMaxBytes) return;
    if (source_ == SheetSource::File)
        throw CheckError("文件超过了数据文件的大小上限（" + std::to_string(kSheetInputMaxBytes >> 20) +
                         " MB），无法打开。");
    throw tooMuchForTheSheet(source_, std::to_string(kSheetInputMaxBytes >> 20) + " MB");
}

void SheetInputCheck::checkChars(std::string_view field, std::size_t line) const {
    // Only a field that long in bytes can be that long in characters.
    if (field.size() <= kSheetCellMaxChars || charCount(field) <= kSheetCellMaxChars) return;
    const std::string limit = std::to_string(kSheetCellMaxChars);
    if (source_ == SheetSource::File)
        throw CheckError("文件的第" + std::to_string(line) + "行有超过" + limit +
                         "个字符的单元格，无法打开。一个数值用不了这么多字符，请检查文件的内容。");
    throw CheckError("粘贴的第" + std::to_string(line) + "行有超过" + limit +
                     "个字符的单元格，未粘贴。一个数值用不了这么多字符，请检查复制的内容。");
}

void SheetInputCheck::checkCells(std::size_t cells) const {
    if (cells > kSheetInputMaxCells)
        throw tooMuchForTheSheet(source_, std::to_string(kSheetInputMaxCells) + "个单元格（行数×最长一行的格数）");
}

void SheetInputCheck::checkColumns(std::size_t columns) const {
    // A paste leaves out the fields beyond the sheet's last column.
    if (source_ == SheetSource::File && columns > kSheetMaxColumns)
        throw CheckError("文件的列数超过了数据表的上限（" + std::to_string(kSheetMaxColumns) + "列），无法打开。");
}

void SheetInputCheck::startLine() {
    widest_ = std::max(widest_, fields_);
    fields_ = 0;
    ++lines_;
}

void SheetInputCheck::addCellAt(std::size_t row, std::size_t column, std::string_view text) {
    checkChars(text, row + 1);
    lines_ = std::max(lines_, row + 1);
    widest_ = std::max(widest_, column + 1);
    checkColumns(widest_);
    checkCells(lines_ * widest_);
}

void SheetInputCheck::addLines(std::string_view block) {
    bytes_ += block.size();
    checkLeastBytes(bytes_);
    std::string field;
    for (const std::string_view line : pasteLines(block)) {
        startLine();
        PasteFieldCursor cursor(line, rule_);
        while (cursor.next(field)) addField(field);
    }
}

}  // namespace tallymere
