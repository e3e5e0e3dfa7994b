// The command line's table and sheet readers, and the procedures that read
// the grids they fill: the row-by-column test in its three formats, the R×R
// test, and the gathering of t and F test samples from sheet columns. The
// first two bytes choose the sheet columns. Any input ends in a result or in
// one of the program's own errors.

#include <cstdio>
#include <string>

#include "base/errors.hpp"
#include "cli/tsv.hpp"
#include "fuzz_support.hpp"
#include "stats/ftest.hpp"
#include "stats/rxc.hpp"
#include "stats/rxr.hpp"
#include "stats/ttest.hpp"

using namespace tallymere;

namespace {

// The bytes as the stream a command reads.
class MemoryFile {
public:
    MemoryFile(const unsigned char* data, std::size_t size)
        : file_(size ? fmemopen(const_cast<unsigned char*>(data), size, "rb") : fopen("/dev/null", "rb")) {}
    ~MemoryFile() {
        if (file_) std::fclose(file_);
    }
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

void fillAndRun(const std::vector<std::vector<std::string>>& rows) {
    std::size_t cols = 0;
    for (const auto& row : rows) cols = std::max(cols, row.size());
    if (rows.empty() || rows.size() * cols > 400) return;  // the procedures are not what is measured
    const auto fill = [&](TextGrid& grid) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                grid.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
    };
    for (RxcFormat format : {RxcFormat::Table, RxcFormat::Counts, RxcFormat::Rates}) {
        if (format != RxcFormat::Table && cols != 2) continue;
        TextGrid grid = rxcGrid(format, static_cast<int>(rows.size()), static_cast<int>(cols));
        fill(grid);
        try {
            jshcl(grid, format, {});
            jshcl(grid, format, {});  // a second run over the completed grid
        } catch (const Error&) {}
    }
    if (rows.size() == cols) {
        TextGrid grid = rxrGrid(static_cast<int>(cols));
        fill(grid);
        try {
            jsrrpdzl(grid, {});
        } catch (const Error&) {}
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 2) return 0;
    {
        MemoryFile file(data + 2, size - 2);
        cli::InputText input(file.get(), "fuzz");
        try {
            fillAndRun(cli::readTableRows(input));
        } catch (const Error&) {}
    }
    // The two chosen sheet columns, read afresh for each analysis: the
    // reader hands out a column's values once.
    const ColumnChoice first{data[0] % 5, "C"}, second{data[1] % 5, "C"};
    const ColumnChoice choices[] = {first, second};
    auto analyse = [&](const auto& run) {
        MemoryFile file(data + 2, size - 2);
        cli::InputText input(file.get(), "fuzz");
        try {
            ReadSheetColumns sheet(choices);
            cli::readSheetColumns(input, sheet);
            run(sheet);
        } catch (const Error&) {}
    };
    for (TTestMode mode : {TTestMode::OneSample, TTestMode::Independent, TTestMode::Paired})
        analyse([&](ReadSheetColumns& sheet) {
            if (auto in = gatherTTest(sheet, mode, first, second, "1")) renderTTest(analyseTTest(*in, {}));
        });
    analyse([&](ReadSheetColumns& sheet) {
        if (auto in = gatherFTest(sheet, first, second)) renderFTest(analyseFTest(*in, {}));
    });
    return 0;
}
