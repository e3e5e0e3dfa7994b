#include "cli/tsv.hpp"

#include <iostream>
#include <iterator>

#include "base/errors.hpp"

namespace tallymere::cli {

std::istream& openInput(const std::string& file, std::ifstream& stream, std::string_view cannotOpen) {
    if (file.empty() || file == "-") return std::cin;
    stream.open(file, std::ios::binary);
    if (!stream) throw CheckError(std::string(cannotOpen) + "“" + file + "”。");
    return stream;
}

std::vector<std::vector<std::string>> readTsv(const std::string& file, std::string_view cannotOpen) {
    std::ifstream stream;
    std::istream& in = openInput(file, stream, cannotOpen);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark from Windows editors
    std::vector<std::vector<std::string>> rows;
    for (std::string_view line : pasteLines(text)) rows.push_back(pasteFields(line));
    return rows;
}

std::string gridText(const TextGrid& grid) {
    std::string text;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            if (c > 0) text += '\t';
            text += grid.cell(c, r);
        }
        text += '\n';
    }
    return text;
}

}  // namespace tallymere::cli
