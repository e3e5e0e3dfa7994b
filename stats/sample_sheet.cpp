#include "stats/sample_sheet.hpp"

#include <algorithm>

#include "base/errors.hpp"

namespace tallymere {

std::vector<long double> readSheetColumn(TextGrid& sheet, int column) {
    if (column < 1 || column >= sheet.ColCount())
        throw CheckError("数据表中没有第" + std::to_string(column) + "列。");
    std::vector<long double> values;
    for (int row = 2; row < sheet.RowCount(); ++row) {
        if (sheet.cell(column, row).empty()) break;
        values.push_back(cellNumberOrZero(sheet, column, row));
    }
    return values;
}

std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice) {
    const std::string& name = sheet.cell(choice.column, 1);
    return name.empty() ? "样本" + choice.pickerText : name;
}

Sample gatherSample(TextGrid& sheet, const ColumnChoice& choice) {
    std::vector<long double> values = readSheetColumn(sheet, choice.column);
    return {sampleName(sheet, choice), std::move(values)};
}

std::optional<std::pair<Sample, Sample>> gatherTwoSamples(TextGrid& sheet, const ColumnChoice& first,
                                                          const ColumnChoice& second) {
    Sample x = gatherSample(sheet, first);
    Sample y = gatherSample(sheet, second);
    if (x.values.empty() || y.values.empty()) return std::nullopt;
    return std::pair{std::move(x), std::move(y)};
}

namespace {

CheckError tooMuchForTheSheet(const std::string& what) {
    return CheckError("粘贴的内容超过" + what + "，未粘贴。请分几次粘贴较少的数据。");
}

}  // namespace

void SheetInputCheck::checkLeastBytes(std::size_t bytes) const {
    if (bytes > kSheetInputMaxBytes) throw tooMuchForTheSheet(std::to_string(kSheetInputMaxBytes >> 20) + " MB");
}

void SheetInputCheck::addLines(std::string_view block) {
    bytes_ += block.size();
    checkLeastBytes(bytes_);
    std::string field;
    for (const std::string_view line : pasteLines(block)) {
        ++lines_;
        std::size_t fields = 0;
        PasteFieldCursor cursor(line, rule_);
        while (cursor.next(field)) {
            ++fields;
            // Characters, not bytes: every byte that does not continue a UTF-8 sequence.
            const auto chars = static_cast<std::size_t>(std::count_if(
                field.begin(), field.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
            if (chars > kSheetCellMaxChars)
                throw CheckError("粘贴的第" + std::to_string(lines_) + "行有超过" + std::to_string(kSheetCellMaxChars) +
                                 "个字符的单元格，未粘贴。一个数值用不了这么多字符，请检查复制的内容。");
            if (lines_ * std::max(widest_, fields) > kSheetInputMaxCells)
                throw tooMuchForTheSheet(std::to_string(kSheetInputMaxCells) + "个单元格（行数×最长一行的格数）");
        }
        widest_ = std::max(widest_, fields);
    }
}

}  // namespace tallymere
