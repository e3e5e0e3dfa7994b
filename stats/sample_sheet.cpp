#include "stats/sample_sheet.hpp"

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

}  // namespace tallymere
