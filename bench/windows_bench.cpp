// The batch window's Fisher run over a full input grid of 100 tables, with
// both grids repainted, and the opening of a critical value tables window up
// to its first paint. Runs on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise (QT_QPA_PLATFORM=xcb under X to include the X server).

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <random>

#include "ui/batch_window.hpp"
#include "ui/critical_tables_window.hpp"

namespace {

using namespace tallymere;

void waitUntilExposed(QWidget& w) {
    while (!w.windowHandle() || !w.windowHandle()->isExposed()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// 100 random tables with 20 to 400 subjects, as a lab's study of many centres.
void fillHundredTables(ui::BatchGrid* grid) {
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> cell(5, 100);
    TextGrid& g = grid->grid();
    for (int row = 1; row <= kBatchInputRows; ++row) {
        g.setCell(2, row, std::to_string(cell(rng)));
        g.setCell(3, row, std::to_string(cell(rng)));
    }
    grid->showGrid();
}

void BM_BatchWindowRunWithRepaint(benchmark::State& state) {
    const char* commands[] = {"jsplsgb", "jsplpdzl", "jsplqqgl"};
    ui::BatchWindow window([] { return DecimalSettings{}; }, nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    waitUntilExposed(window);
    fillHundredTables(window.inputGrid());
    QAction* run = window.findChild<QAction*>(commands[state.range(0)]);
    for (auto _ : state) {
        run->trigger();
        window.repaint();  // the whole window, both grids included, painted now
    }
    if (window.statusText() != "计算完成") state.SkipWithError("the run did not complete");
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BatchWindowRunWithRepaint)
    ->ArgName("rule")
    ->Arg(static_cast<int>(BatchRule::Fisher))
    ->Arg(static_cast<int>(BatchRule::ChiSquare))
    ->Unit(benchmark::kMillisecond);

// The repaint alone, to tell the run from the painting.
void BM_BatchWindowRepaintOnly(benchmark::State& state) {
    ui::BatchWindow window([] { return DecimalSettings{}; }, nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    waitUntilExposed(window);
    fillHundredTables(window.inputGrid());
    window.findChild<QAction*>("jsplqqgl")->trigger();
    for (auto _ : state) window.repaint();
}
BENCHMARK(BM_BatchWindowRepaintOnly)->Unit(benchmark::kMillisecond);

// From making the window to its first paint, as the action does it.
void BM_TablesWindowOpen(benchmark::State& state) {
    const auto page = static_cast<ui::CriticalTablePage>(state.range(0));
    for (auto _ : state) {
        auto* window = new ui::CriticalTablesWindow(page, nullptr);
        window->show();
        window->repaint();
        state.PauseTiming();
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TablesWindowOpen)
    ->ArgName("page")
    ->Arg(static_cast<int>(ui::CriticalTablePage::ChiSquare))
    ->Arg(static_cast<int>(ui::CriticalTablePage::T))
    ->Arg(static_cast<int>(ui::CriticalTablePage::F))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
