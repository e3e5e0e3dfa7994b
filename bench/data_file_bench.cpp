// Data files of the sample data sheet at scale: a sheet of 100 columns ×
// 10,000 rows, the name row included (one million cells, the most the
// sheet takes), opened from and saved to CSV and .xlsx,
// beside the paste of the same cells as block text. Every step runs in a
// fresh process of its own (so that its peak memory is its own), the steps
// interleaved round by round; each is timed to the next finished paint of
// the page. Not part of the test run:
//
//   build/bin/data_file_bench [rounds]
//
// prints, per step, the median time and the peak resident memory that the
// step added to the process, then the ratios the targets are stated in:
// opening within 2× the time of pasting the same cells and within 2× the
// memory of the filled sheet; saving within 2× the time of opening. A smoke
// run (TALLYMERE_BENCH_SMOKE set) does the same on 10 columns × 1,000 rows in
// one round; the test suite runs that.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sheet_page_kit.hpp"
#include "smoke.hpp"
#include "startup/startup_probe.hpp"
#include "ui/background_run.hpp"
#include "ui/messages.hpp"
#include "ui/page_kit.hpp"
#include "ui/report_pane.hpp"
#include "ui/sample_sheet_grid.hpp"
#include "ui/sample_sheet_page.hpp"

namespace {

using namespace tallymere;

const int kColumns = bench::sized(100, 10), kRows = bench::sized(10000, 1000);

// Measurements with a name row, as a spreadsheet copies them.
QString block() { return bench::sheetBlock(kColumns, kRows, true, 20261216); }

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// One step in this process: prints "<ms> <peak MiB added> <resident MiB added>".
int runStep(const std::string& step, const QString& folder) {
    bench::KeptMessages messages;
    ui::setMessageSink(&messages);
    QWidget window;
    ui::SampleSheetPage* page = bench::showSheetPage(window).first;
    page->tjyExecute();
    QApplication::processEvents();
    window.repaint();

    const QString csv = QDir(folder).filePath("sheet.csv"), xlsx = QDir(folder).filePath("sheet.xlsx");
    const bool saving = step.rfind("save", 0) == 0;
    QString text;
    if (step == "paste") text = block();
    if (saving) page->openDataFile(csv);  // the sheet to save, before the measurement
    QApplication::processEvents();
    // The peak starts afresh at what the process holds now (Linux: "5" to
    // clear_refs resets VmHWM).
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    const long rssBefore = bench::statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    if (step == "paste") {
        page->sheet()->setCurrentCell(1, 1);
        page->sheet()->pasteText(text, true);
    } else if (step == "open-csv") {
        ok = page->openDataFile(csv);
    } else if (step == "open-xlsx") {
        ok = page->openDataFile(xlsx);
    } else if (step == "save-csv" || step == "make") {
        ok = page->saveDataFile(csv, ',');
    } else if (step == "save-xlsx") {
        ok = page->saveDataFile(xlsx, ',');
    }
    QApplication::processEvents();
    window.repaint();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!ok) {
        std::fprintf(stderr, "%s\n", messages.last.toUtf8().constData());
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", ms, mib(bench::statusKiB("VmHWM") - rssBefore),
                mib(bench::statusKiB("VmRSS") - rssBefore));
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    ui::shareOneHeap();  // as the program's main does
    QApplication app(argc, argv);
    QApplication::setFont(ui::programFont(15));
    if (argc == 4 && std::string(argv[1]) == "step") return runStep(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "make") {
        // The files of the measurement: the block pasted, then saved both ways.
        bench::KeptMessages messages;
        ui::setMessageSink(&messages);
        ui::SampleSheetPage page({nullptr, [] { return DecimalSettings{}; }}, nullptr);
        page.sheet()->setCurrentCell(1, 1);
        page.sheet()->pasteText(block(), true);
        if (page.sheet()->cells().cell(kColumns, kRows).empty()) {
            std::fprintf(stderr, "the paste did not fill the sheet: %s\n", messages.last.toUtf8().constData());
            return 1;
        }
        return page.saveDataFile(QDir(argv[2]).filePath("sheet.csv"), ',') &&
                       page.saveDataFile(QDir(argv[2]).filePath("sheet.xlsx"), ',')
                   ? 0
                   : 1;
    }
    const int rounds = bench::sized(argc > 1 ? std::max(std::atoi(argv[1]), 1) : 5, 1);
    QTemporaryDir folder;
    const QString self = QCoreApplication::applicationFilePath();
    if (QProcess::execute(self, {"make", folder.path()}) != 0) return 1;

    const std::vector<std::string> steps = {"paste", "open-csv", "open-xlsx", "save-csv", "save-xlsx"};
    std::map<std::string, std::vector<double>> ms, peak, resident;
    for (int round = 0; round < rounds; ++round)
        for (const std::string& step : steps) {
            QProcess child;
            child.start(self, {"step", QString::fromStdString(step), folder.path()});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                std::fprintf(stderr, "%s failed\n", step.c_str());
                return 1;
            }
            double t = 0, p = 0, r = 0;
            std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf", &t, &p, &r);
            ms[step].push_back(t);
            peak[step].push_back(p);
            resident[step].push_back(r);
        }
    std::printf("%d cells (%d × %d), %d interleaved rounds, medians:\n", kColumns * kRows, kColumns, kRows, rounds);
    for (const std::string& step : steps)
        std::printf("%-10s %8.1f ms   peak +%6.1f MiB   kept +%6.1f MiB\n", step.c_str(), median(ms[step]),
                    median(peak[step]), median(resident[step]));
    const double paste = median(ms["paste"]), sheet = median(resident["paste"]);
    std::printf("open CSV / paste      time %.2f×   peak memory / filled sheet %.2f×\n", median(ms["open-csv"]) / paste,
                median(peak["open-csv"]) / sheet);
    std::printf("open .xlsx / paste    time %.2f×   peak memory / filled sheet %.2f×\n",
                median(ms["open-xlsx"]) / paste, median(peak["open-xlsx"]) / sheet);
    std::printf("save CSV / open CSV   time %.2f×\n", median(ms["save-csv"]) / median(ms["open-csv"]));
    std::printf("save .xlsx / open .xlsx time %.2f×\n", median(ms["save-xlsx"]) / median(ms["open-xlsx"]));
    return 0;
}
