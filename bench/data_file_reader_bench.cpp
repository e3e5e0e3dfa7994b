// The data-file reader alone on hostile files and on a normal sheet of a
// million cells (100 columns × 10,000 rows), without the window. Each step
// runs in a fresh process of its own, so that its peak memory is its own;
// the steps are interleaved round by round. Not part of the test run:
//
//   build/bin/data_file_reader_bench [rounds]
//
// (or --make DIR to write the files, and --step FILE DIR to run one step:
// "normal.xlsx", "save-normal.csv", ...)
//
// prints, per step, the median processor time (user and system: the machine
// is shared, so the wall clock says more of the others than of this) and the
// largest peak resident memory of the process, and whether the file was read
// or refused (with the message). A save's time is its own; its memory includes the read before it.
// The hostile files are small (at most 10 MB) and made here with minizip:
// nesting 10^7 deep, 10^7 empty shared strings, four parts of 200 MB of
// blanks, a part unpacking to 4 GB, and CSV files of 10 MB of separators,
// line breaks and quotes. The targets: every one read or refused within 5 s
// and 300 MB; the normal open and save no slower than before.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "sheetfile/sheet_file.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tallymere;
using namespace tallymere::sheetfile;

const std::string kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A part of a workbook: its name, and the writer of its text in pieces.
struct Part {
    std::string name;
    std::function<void(const std::function<void(const std::string&)>&)> text;
};

Part plain(std::string name, std::string text) {
    return {std::move(name), [text](const auto& put) { put(text); }};
}

// Text made of a head, `count` copies of a piece, and a tail, written in pieces.
Part repeated(std::string name, std::string head, std::string piece, std::size_t count, std::string tail) {
    return {std::move(name), [=](const auto& put) {
                put(head);
                std::string block;
                for (std::size_t i = 0; i < 65536 / piece.size() + 1; ++i) block += piece;
                const std::size_t perBlock = block.size() / piece.size();
                for (std::size_t done = 0; done < count; done += perBlock)
                    put(count - done >= perBlock ? block : block.substr(0, (count - done) * piece.size()));
                put(tail);
            }};
}

void writeZip(const fs::path& file, const std::vector<Part>& parts) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip) std::abort();
    for (const Part& part : parts) {
        zipOpenNewFileInZip64(zip, part.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
        part.text([&](const std::string& s) { zipWriteInFileInZip(zip, s.data(), static_cast<unsigned>(s.size())); });
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// A workbook of one worksheet, with the sheet's data and other parts given.
void workbook(const fs::path& file, Part sheet, std::vector<Part> more = {}) {
    std::vector<Part> parts = {
        plain("xl/workbook.xml", "<workbook " + kNs +
                                     " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                     "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                     "</sheets></workbook>"),
        plain("xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"),
    };
    sheet.name = "xl/worksheets/sheet1.xml";
    parts.push_back(std::move(sheet));
    for (Part& p : more) parts.push_back(std::move(p));
    writeZip(file, parts);
}

const std::string kSheetHead = "<worksheet " + kNs + "><sheetData>", kSheetTail = "</sheetData></worksheet>";

// The normal sheet: measurements with a name row.
Rows normalRows() {
    Rows rows(10'000, std::vector<std::string>(100));
    for (std::size_t c = 0; c < 100; ++c) rows[0][c] = "变量" + std::to_string(c + 1);
    unsigned state = 20261216;
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (auto& cell : rows[r]) {
            state = state * 1103515245u + 12345u;
            cell = std::to_string(100 + (state >> 16) % 900) + "." + std::to_string((state >> 4) % 100);
        }
    return rows;
}

void makeFiles(const fs::path& dir) {
    const Rows rows = normalRows();
    std::ofstream(dir / "normal.csv", std::ios::binary) << delimitedText(rows, ',');
    writeXlsx(dir / "normal.xlsx", rows);
    workbook(dir / "nested.xlsx", repeated("", kSheetHead, "<x>", 10'000'000, kSheetTail));
    workbook(dir / "strings.xlsx", plain("", kSheetHead + kSheetTail),
             {repeated("xl/sharedStrings.xml", "<sst " + kNs + ">", "<si/>", 10'000'000, "</sst>")});
    const std::string blank(1 << 20, ' ');
    workbook(dir / "four_parts.xlsx", repeated("", kSheetHead, blank, 200, kSheetTail),
             {repeated("xl/sharedStrings.xml", "<sst " + kNs + ">", blank, 200, "</sst>"),
              repeated("xl/styles.xml", "<styleSheet " + kNs + ">", blank, 200, "</styleSheet>"),
              repeated("xl/workbook2.xml", "", blank, 200, "")});
    workbook(dir / "bomb.xlsx", repeated("", kSheetHead, blank, 4096, kSheetTail));
    std::ofstream(dir / "commas.csv", std::ios::binary) << std::string(10 << 20, ',');
    std::ofstream(dir / "lines.csv", std::ios::binary) << std::string(10 << 20, '\n');
    std::ofstream(dir / "quotes.csv", std::ios::binary) << std::string(10 << 20, '"');
}

// The processor time of this process so far, in ms, and its peak resident
// memory in MB (VmHWM: of this program alone, not of the one that started it).
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
double peakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// One step in this process: prints "<processor ms> <peak MB> <outcome>".
int runStep(const std::string& step, const fs::path& dir) {
    std::string outcome = "read";
    try {
        if (step == "save-normal.csv" || step == "save-normal.xlsx") {
            const Rows rows = readDataFile(dir / step.substr(5));
            const double saving = cpuMs();
            if (step.ends_with(".csv")) {
                std::ofstream(dir / "saved.csv", std::ios::binary) << delimitedText(rows, ',');
            } else {
                writeXlsx(dir / "saved.xlsx", rows);
            }
            std::printf("%.0f %.0f saved\n", cpuMs() - saving, peakMb());
            return 0;
        }
        const Rows rows = readDataFile(dir / step);
        outcome = "read " + std::to_string(rows.size()) + " rows";
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + e.what();
    }
    std::printf("%.0f %.0f %s\n", cpuMs(), peakMb(), outcome.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--step") return runStep(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--make") {  // the files alone, for runs of single steps
        makeFiles(argv[2]);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path dir = fs::temp_directory_path() / ("data_file_reader_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    makeFiles(dir);
    const std::vector<std::string> steps = {"normal.csv",  "normal.xlsx", "save-normal.csv", "save-normal.xlsx",
                                            "nested.xlsx", "strings.xlsx", "four_parts.xlsx", "bomb.xlsx",
                                            "commas.csv",  "lines.csv",   "quotes.csv"};
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> peak;
    std::map<std::string, std::string> outcome;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& step : steps) {
            const std::string out = (dir / "step.out").string();
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::string self = fs::read_symlink("/proc/self/exe").string(), flag = "--step", d = dir.string();
            std::string name = step;
            char* args[] = {self.data(), flag.data(), name.data(), d.data(), nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ) != 0) return 1;
            posix_spawn_file_actions_destroy(&actions);
            int status = 0;
            waitpid(pid, &status, 0);
            std::ifstream in(out);
            double ms = 0, mb = 0;
            in >> ms >> mb;
            std::string rest;
            std::getline(in, rest);
            times[step].push_back(ms);
            peak[step] = std::max(peak[step], mb);
            outcome[step] = rest;
        }
    }
    for (const std::string& step : steps) {
        auto& t = times[step];
        std::sort(t.begin(), t.end());
        const std::uintmax_t size = step.starts_with("save-") ? fs::file_size(dir / step.substr(5)) : fs::file_size(dir / step);
        std::printf("%-18s %8.2f MB  %7.0f ms  %6.0f MB peak  %s\n", step.c_str(), static_cast<double>(size) / 1e6,
                    t[t.size() / 2], peak[step], outcome[step].c_str());
    }
    fs::remove_all(dir);
    return 0;
}
