// The data-file reader on any bytes: the first byte chooses the kind of file
// (.xlsx, .csv, .tsv, .txt), the rest is the file. Any input ends in a table
// within the sheet's limits or in one of the program's own errors.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/errors.hpp"
#include "fuzz_support.hpp"
#include "sheetfile/sheet_file.hpp"

using namespace tallymere;
using namespace tallymere::sheetfile;

namespace {

// A folder of this process's own for the file read.
const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        char name[] = "/tmp/sheet_file_fuzz.XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::filesystem::path(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kNames[] = {"data.xlsx", "data.csv", "data.tsv", "data.txt"};
    const auto file = folder() / kNames[data[0] % 4];
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        FUZZ_CHECK(out != nullptr);
        if (size > 1) FUZZ_CHECK(std::fwrite(data + 1, 1, size - 1, out) == size - 1);
        std::fclose(out);
    }
    try {
        const DataFileContents contents = readDataFileContents(file);
        std::size_t widest = 0;
        for (const auto& row : contents.rows) {
            widest = std::max(widest, row.size());
            for (const auto& cell : row) FUZZ_CHECK(cell.size() <= 4 * kMaxDataFileCellChars);
        }
        FUZZ_CHECK(widest <= kMaxDataFileColumns);
        FUZZ_CHECK(contents.rows.size() * widest <= kMaxDataFileCells);
    } catch (const CheckError&) {}
    std::filesystem::remove(file);
    return 0;
}
