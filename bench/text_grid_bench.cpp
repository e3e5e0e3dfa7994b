// The text grid under the data sheet page: its start size, a paste of
// 100 × 10,000 cells, and reading every cell of it as the window's model
// does when it paints.

#include <benchmark/benchmark.h>

#include <string>

#include "stats/text_grid.hpp"

namespace {

using namespace tallymere;

// 10,000 lines of 100 TAB-separated values, as a spreadsheet copies them.
std::string block(int cols, int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c > 0) text += '\t';
            text += std::to_string(r * cols + c) + ".25";
        }
        text += "\r\n";
    }
    return text;
}

void BM_SheetStartAndGrowByDown(benchmark::State& state) {
    for (auto _ : state) {
        TextGrid sheet(101, 102);
        for (int i = 0; i < 1000; ++i) sheet.setRowCount(sheet.RowCount() + 1);  // Down on the last row
        benchmark::DoNotOptimize(sheet.cell(100, 1101));
    }
}
BENCHMARK(BM_SheetStartAndGrowByDown)->Unit(benchmark::kMicrosecond);

void BM_SheetPaste100x10000(benchmark::State& state) {
    const std::string text = block(100, 10000);
    for (auto _ : state) {
        TextGrid sheet(101, 10002);
        sheet.setFocus(1, 2);
        StringGridPasteText(sheet, text);
        benchmark::DoNotOptimize(sheet.cell(100, 10001));
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SheetPaste100x10000)->Unit(benchmark::kMillisecond);

void BM_SheetReadEveryCell(benchmark::State& state) {
    TextGrid sheet(101, 10002);
    sheet.setFocus(1, 2);
    StringGridPasteText(sheet, block(100, 10000));
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int r = 0; r < sheet.RowCount(); ++r)
            for (int c = 0; c < sheet.ColCount(); ++c) bytes += sheet.cell(c, r).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * 101 * 10002);
}
BENCHMARK(BM_SheetReadEveryCell)->Unit(benchmark::kMillisecond);

}  // namespace
