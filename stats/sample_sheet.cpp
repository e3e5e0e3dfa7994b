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

void refuseBinary(const ColumnChoice& choice, int row, const std::string& text) {
    if (looksBinary(text))
        throw ConversionError(text, (row == 1 ? choice.pickerText + "的变量名" : rowName(choice, row)) +
                                        "含有不是文字的字节，数据表应为文本（以TAB分隔的数值）。");
}

}  // namespace

std::vector<long double> readSheetColumn(const TextGrid& sheet, const ColumnChoice& choice) {
    const int column = choice.column;
    if (column < 1 || column >= sheet.ColCount()) throw CheckError("数据表中没有第" + std::to_string(column) + "列。");
    refuseBinary(choice, 1, sheet.cell(column, 1));
    std::vector<long double> values;
    int row = 2;
    for (; row < sheet.RowCount() && !sheet.cell(column, row).empty(); ++row) {
        const std::string& text = sheet.cell(column, row);
        refuseBinary(choice, row, text);
        long double value = 0;
        if (!readsAsNumber(text, &value))
            throw ConversionError(text, rowName(choice, row) + quoteInput(text) + "不是有效的数值。");
        values.push_back(value);
    }
    // The column ends at its first empty cell; a value below it would be
    // silently left out.
    for (int below = row + 1; below < sheet.RowCount(); ++below)
        if (!sheet.cell(column, below).empty())
            throw CheckError(rowName(choice, row) + "是空的，但下面还有数据（" + rowName(choice, below) +
                             "）。一列的数值应从第1行起连续填写，请删去空行或填上数值。");
    return values;
}

std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice) {
    const std::string& name = sheet.cell(choice.column, 1);
    return name.empty() ? "样本" + choice.pickerText : name;
}

namespace {

// The sample of a column read, once it has enough values.
Sample enoughValues(const TextGrid& sheet, const ColumnChoice& choice, std::vector<long double> values) {
    if (values.size() < kMinSampleValues) {
        const std::string has = values.empty() ? "没有数值" : "只有" + std::to_string(values.size()) + "个数值";
        throw CheckError(choice.pickerText + "列" + has + "，每列至少需要" + std::to_string(kMinSampleValues) +
                         "个数值才能计算标准差。");
    }
    return {sampleName(sheet, choice), std::move(values)};
}

}  // namespace

Sample gatherSample(const TextGrid& sheet, const ColumnChoice& choice) {
    return enoughValues(sheet, choice, readSheetColumn(sheet, choice));
}

std::optional<std::pair<Sample, Sample>> gatherTwoSamples(const TextGrid& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second) {
    // Both columns are read (a missing column or a bad cell refused) before
    // either is judged on its number of values.
    std::vector<long double> x = readSheetColumn(sheet, first);
    std::vector<long double> y = readSheetColumn(sheet, second);
    return std::pair{enoughValues(sheet, first, std::move(x)), enoughValues(sheet, second, std::move(y))};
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

void SheetInputCheck::addField(std::string_view field) {
    ++fields_;
    checkChars(field, lines_);
    checkColumns(fields_);
    checkCells(lines_ * std::max(widest_, fields_));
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
