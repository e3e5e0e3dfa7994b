// The sample data sheet at scale: a block of 100 columns × 10,000 rows (one
// million cells) pasted into SGrid3, the independent-samples t test and the
// F test on two of its 10,000-row columns, and the jump to the last row,
// each timed to the next finished paint, and the memory the filled sheet
// takes; then the page's 清除 of the whole filled sheet and its undo, each
// timed the same way, with the memory the clear adds (its texts move into
// the undo stack rather than being copied there). Runs the page as the program shows it (beside the report pane), on
// the platform given (QT_QPA_PLATFORM=offscreen, or a display). The t test
// reads both columns and computes both statistics, then stops at its
// message that the degrees of freedom lie beyond the t table (which ends
// at 600); the F test at that size runs through to its report. A smoke run
// (TALLYMERE_BENCH_SMOKE set) fills 10 columns × 1,000 rows, whose t test
// also ends beyond the table, and judges no limit; the test suite runs
// that. The full run is not part of the test run:
//
//   build/bin/sample_sheet_bench [rounds]
//
// prints the time of the first paste in the process, the median and worst
// time of each step over the rounds (a fresh page each round) and the
// resident memory, and exits 1 when a step takes 200 ms or more or the
// sheet takes 200 MB or more. The first paste is the one that takes fresh
// memory from the system for the sheet's cells; later rounds reuse what the
// process freed.
//
//   build/bin/sample_sheet_bench grow
//
// times only the text grid growing from 102 to 10,002 rows of 101 empty
// cells in a fresh process: the part of the first paste that is the cost
// of that fresh memory.
//
//   build/bin/sample_sheet_bench oversize
//
// pastes, into a fresh page each, one cell of 30 MB and then 20 million
// cells (20,000 lines of 1,000), each timed to the next finished paint, and
// prints the message shown and the process's peak memory: pastes beyond the
// sheet's limits are refused at once, the sheet unchanged.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sheet_page_kit.hpp"
#include "smoke.hpp"
#include "startup/startup_probe.hpp"
#include "ui/messages.hpp"
#include "ui/grid_undo.hpp"
#include "ui/page_kit.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"

namespace {

using namespace tallymere;

const int kColumns = bench::sized(100, 10), kRows = bench::sized(10000, 1000);
constexpr double kLimitMs = 200, kLimitMiB = 200;

QString block() { return bench::sheetBlock(kColumns, kRows, false, 20261212); }

// Runs a step and lets the window paint what it changed.
template <class Step>
double timed(QWidget* window, Step step) {
    QElapsedTimer clock;
    clock.start();
    step();
    QApplication::processEvents();
    window->repaint();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

using bench::KeptMessages;

// The processor time the process has used so far (user, system) in ms and
// its minor page faults: a fresh page the kernel zeroes is one fault. On a
// busy machine these say more about a step than its wall-clock time.
struct Usage {
    double userMs = 0, systemMs = 0;
    long faults = 0;
};
Usage usageNow() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {ms(u.ru_utime), ms(u.ru_stime), u.ru_minflt};
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

struct Figures {
    std::vector<double> paste, tTest, fTest, lastRow, clear, undo;
};

void print(const char* what, std::vector<double> ms, bool& ok) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2], worst = ms.back();
    ok = ok && worst < kLimitMs;
    std::printf("%-34s median %7.1f ms   worst %7.1f ms%s\n", what, median, worst, worst < kLimitMs ? "" : "   SLOW");
}

// The oversize mode (see the top of the file).
int oversizePastes() {
    KeptMessages messages;
    ui::setMessageSink(&messages);
    const std::pair<const char*, QString> pastes[] = {
        {"one cell of 30 MB", QString(30 << 20, '7')},
        {"20,000,000 cells", (QString("1\t").repeated(999) + "1\r\n").repeated(20000)},
    };
    for (const auto& [what, text] : pastes) {
        QWidget window;
        ui::SampleSheetPage* page = bench::showSheetPage(window).first;
        page->tjyExecute();
        QApplication::processEvents();
        QApplication::clipboard()->setText(text);
        messages.last.clear();
        const double ms = timed(&window, [&] { page->findChild<QAction*>("apaste_grid3")->trigger(); });
        std::printf("%-20s %8.1f ms to the next paint, %d rows; message: %s\n", what, ms,
                    page->sheet()->cells().RowCount(), qPrintable(messages.last));
    }
    std::printf("whole process at its peak %.1f MiB\n", mib(bench::statusKiB("VmHWM")));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "grow") {
        QElapsedTimer clock;
        clock.start();
        TextGrid grid(kColumns + 1, 102);
        grid.setRowCount(kRows + 2);
        std::printf("text grid grown to %d rows: %.1f ms, %.1f MiB resident\n", grid.RowCount(),
                    static_cast<double>(clock.nsecsElapsed()) / 1e6, mib(bench::statusKiB("VmRSS")));
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setFont(ui::programFont(15));
    if (argc > 1 && std::string(argv[1]) == "oversize") return oversizePastes();
    const int rounds = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 5;
    QApplication::clipboard()->setText(block());
    KeptMessages messages;
    ui::setMessageSink(&messages);

    Figures figures;
    Usage firstPaste;
    double sheetMiB = 0, peakMiB = 0, clearMiB = 0, undoMiB = 0;
    for (int round = 0; round < rounds; ++round) {
        QWidget window;
        const auto [page, pane] = bench::showSheetPage(window);
        page->tjyExecute();
        page->dlybtjyExecute();
        QApplication::processEvents();
        ui::SampleSheetGrid* sheet = page->sheet();

        const long before = bench::statusKiB("VmRSS");
        const Usage usageBefore = usageNow();
        figures.paste.push_back(timed(&window, [&] { page->findChild<QAction*>("apaste_grid3")->trigger(); }));
        if (round == 0) {
            const Usage after = usageNow();
            firstPaste = {after.userMs - usageBefore.userMs, after.systemMs - usageBefore.systemMs,
                          after.faults - usageBefore.faults};
        }
        if (sheet->cells().RowCount() != kRows + 2 || sheet->cells().cell(kColumns, kRows + 1).empty()) {
            std::fprintf(stderr, "the paste did not fill the sheet\n");
            return 2;
        }
        if (round == 0) {
            sheetMiB = mib(bench::statusKiB("VmRSS") - before);
            peakMiB = mib(bench::statusKiB("VmHWM"));
        }

        messages.last.clear();
        figures.tTest.push_back(timed(&window, [&] { page->findChild<QAction*>("jstjy")->trigger(); }));
        if (!messages.last.isEmpty() || pane->report().find("t界值表的自由度到600为止") == std::string::npos) {
            std::fprintf(stderr, "the t test on %d + %d values gave no report beyond the t table: %s\n", kRows, kRows,
                         qPrintable(messages.last));
            return 2;
        }
        page->fjyExecute();
        QApplication::processEvents();
        figures.fTest.push_back(timed(&window, [&] { page->findChild<QAction*>("jsfjy")->trigger(); }));
        if (pane->report().find("请查F界值表") == std::string::npos) {
            std::fprintf(stderr, "no F test report on %d + %d values\n", kRows, kRows);
            return 2;
        }

        figures.lastRow.push_back(timed(&window, [&] {
            QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(sheet, &ctrlEnd);
        }));
        if (sheet->currentRow() != kRows + 1) {
            std::fprintf(stderr, "Ctrl+End did not reach the last row\n");
            return 2;
        }

        const long beforeClear = bench::statusKiB("VmRSS");
        figures.clear.push_back(timed(&window, [&] { page->findChild<QAction*>("qcgrid3")->trigger(); }));
        const long afterClear = bench::statusKiB("VmRSS");
        if (!sheet->cells().cell(kColumns, kRows + 1).empty()) {
            std::fprintf(stderr, "the clear left the sheet filled\n");
            return 2;
        }
        figures.undo.push_back(timed(&window, [&] { sheet->undoStack()->undo(); }));
        if (sheet->cells().cell(kColumns, kRows + 1).empty()) {
            std::fprintf(stderr, "the undo did not bring the sheet back\n");
            return 2;
        }
        if (round == 0) {
            clearMiB = mib(afterClear - beforeClear);
            undoMiB = mib(bench::statusKiB("VmRSS") - afterClear);
        }
    }

    bool ok = true;
    std::printf("sample data sheet, %d columns x %d rows, %d rounds\n", kColumns, kRows, rounds);
    std::printf("%-34s %7.1f ms (processor: user %.1f ms, system %.1f ms; %ld page faults)\n",
                "first paste in the process", figures.paste.front(), firstPaste.userMs, firstPaste.systemMs,
                firstPaste.faults);
    print("paste the block", figures.paste, ok);
    print("independent t test, 2 x 10,000", figures.tTest, ok);
    print("F test, 2 x 10,000", figures.fTest, ok);
    print("Ctrl+End to the last row", figures.lastRow, ok);
    print("清除 of the filled sheet", figures.clear, ok);
    print("Ctrl+Z after that 清除", figures.undo, ok);
    std::printf("%-34s %7.1f MiB, undo %+.1f MiB (the sheet itself: %.1f MiB)\n", "memory the 清除 adds", clearMiB,
                undoMiB, sheetMiB);
    ok = ok && clearMiB < sheetMiB / 4;
    ok = ok && sheetMiB < kLimitMiB;
    std::printf("%-34s %7.1f MiB%s (whole process at its peak %.1f MiB)\n", "memory of the filled sheet", sheetMiB,
                sheetMiB < kLimitMiB ? "" : "   TOO BIG", peakMiB);
    return ok || bench::smokeRun() ? 0 : 1;
}
