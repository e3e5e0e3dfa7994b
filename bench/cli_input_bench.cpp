// Time and peak memory of tallymere-cli on large inputs, each run in a child
// process measured with wait4: a sheet of a million rows in two columns
// (12 MB; ttest, ftest: under 50 MB, four times the file, and 3 s), a file
// of one line of 100,000 fields given to every reading command (under 1 GB),
// and the largest sheet the command line accepts (under 100 MB). Then the
// peer: R reading the same sheet with data.table's fread and running
// t.test (bench/sheet_ttest_r.R), in pairs of runs taken in turn with the
// command line's exact t test; the target is at most half R's processor
// time, the median of the pairs' ratios. Without Rscript and data.table the
// comparison is left out and said so. Run: cli_input_bench [path/to/tallymere-cli];
// the status is 1 when a run misses its target. The time target is judged
// on the processor time of the run (user + system), which a machine shared
// with other work does not inflate; the wall time is shown beside it. A run
// may end with status 1 after reading everything: the t tests of a million
// values exceed the 600 degrees of freedom of the t table, and constant
// columns have no F test; its message is shown. A smoke run
// (TALLYMERE_BENCH_SMOKE set) uses files of a thousand rows or fields and
// fails only when a run does not end by itself (killed, or not started).

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "smoke.hpp"

namespace fs = std::filesystem;

namespace {

struct Run {
    int status = -1;
    double seconds = 0, cpuSeconds = 0;
    double peakMb = 0;
    std::string message;  // the first line written to stderr
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs the program with stdout thrown away and stderr kept in errFile.
Run runChild(const std::string& program, const std::vector<std::string>& args, const fs::path& errFile) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
    std::ifstream err(errFile);
    std::getline(err, run.message);
    return run;
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A name line, then rows of two measurements such as "172.35<TAB>64.8".
std::string twoColumnSheet(std::size_t rows) {
    std::mt19937 rng(16);
    std::normal_distribution<double> height(170, 8), weight(65, 10);
    std::string text = "身高\t体重\n";
    char line[64];
    for (std::size_t i = 0; i < rows; ++i) {
        std::snprintf(line, sizeof line, "%.2f\t%.1f\n", height(rng), weight(rng));
        text += line;
    }
    return text;
}

// The program's full path from PATH, or "" when there is none.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// R's fread and t.test against the command line's exact t test on the same
// sheet, in turns; false when the target is missed.
bool compareWithR(const std::string& cli, const fs::path& sheet, const fs::path& errFile) {
    const std::string rscript = onPath("Rscript");
    const std::vector<std::string> rArgs{TALLYMERE_BENCH_DIR "/sheet_ttest_r.R", sheet.string()};
    if (rscript.empty() || runChild(rscript, rArgs, errFile).status != 0) {
        std::printf("R comparison left out: Rscript with data.table is not installed\n");
        return true;
    }
    std::vector<double> ratios, ourCpu, rCpu;
    double ourPeak = 0, rPeak = 0;
    for (int i = 0; i < tallymere::bench::sized(7, 1); ++i) {
        const Run ours = runChild(cli, {"ttest", "independent", "--exact-p", sheet.string()}, errFile);
        const Run r = runChild(rscript, rArgs, errFile);
        if (ours.status != 0 || r.status != 0) {
            std::printf("R comparison: a run failed (status %d and %d)\n", ours.status, r.status);
            return false;
        }
        ratios.push_back(ours.cpuSeconds / r.cpuSeconds);
        ourCpu.push_back(ours.cpuSeconds);
        rCpu.push_back(r.cpuSeconds);
        ourPeak = std::max(ourPeak, ours.peakMb);
        rPeak = std::max(rPeak, r.peakMb);
    }
    const double ratio = median(ratios);
    const bool met = tallymere::bench::smokeRun() || ratio <= 0.5;
    std::printf(
        "ttest --exact-p against R fread + t.test, %zu pairs in turn: processor time %.3f s against %.3f s "
        "(medians), ratio %.2f (target <= 0.5)%s; peak %.1f MB against %.1f MB\n",
        ratios.size(), median(ourCpu), median(rCpu), ratio, met ? "" : "  MISSED", ourPeak, rPeak);
    return met;
}

std::string oneLongLine(std::size_t fields) {
    std::string text;
    for (std::size_t i = 0; i < fields; ++i) text += (i ? "\t" : "") + std::to_string(i % 97 + 1);
    return text + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string cli = argc > 1 ? argv[1] : (self.parent_path() / "tallymere-cli").string();
    const fs::path dir = fs::temp_directory_path() / ("tallymere-cli-input-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    const fs::path sheet = dir / "sheet-1e6.tsv", line = dir / "line-1e5.tsv", largest = dir / "sheet-2e6.tsv";
    using tallymere::bench::sized;
    writeFile(sheet, twoColumnSheet(sized<std::size_t>(1'000'000, 1'000)));
    writeFile(line, oneLongLine(sized<std::size_t>(100'000, 1'000)));
    {
        std::string text;
        const int rows = sized(1'999'999, 999);  // the name line makes 2,000,000 lines
        for (int i = 0; i < rows; ++i) text += "1\t1\n";
        writeFile(largest, "a\tb\n" + text);
    }

    struct Case {
        std::string name;
        std::vector<std::string> args;
        double maxMb, maxSeconds;  // 0: no time target
    } cases[] = {
        {"ttest independent, 10^6 rows x 2 columns", {"ttest", "independent", sheet.string()}, 50, 3},
        {"ttest paired, 10^6 rows x 2 columns", {"ttest", "paired", sheet.string()}, 50, 3},
        {"ftest, 10^6 rows x 2 columns", {"ftest", sheet.string()}, 50, 3},
        {"ftest, 2*10^6 lines (the limit)", {"ftest", largest.string()}, 100, 0},
        {"rxc, one line of 10^5 fields", {"rxc", line.string()}, 1024, 0},
        {"rxr, one line of 10^5 fields", {"rxr", line.string()}, 1024, 0},
        {"batch chisq, one line of 10^5 fields", {"batch", "chisq", line.string()}, 1024, 0},
        {"ttest one, one line of 10^5 fields", {"ttest", "one", line.string(), "--value", "1"}, 1024, 0},
        {"ftest, one line of 10^5 fields", {"ftest", line.string()}, 1024, 0},
    };
    std::printf("input files: %.1f MB sheet, %.1f MB line, %.1f MB largest sheet\n",
                static_cast<double>(fs::file_size(sheet)) / 1e6, static_cast<double>(fs::file_size(line)) / 1e6,
                static_cast<double>(fs::file_size(largest)) / 1e6);
    std::printf("%-42s %6s %6s %6s %8s  %-18s %s\n", "run", "status", "cpu s", "wall s", "peak MB", "target",
                "message");
    bool allMet = true;
    for (const Case& c : cases) {
        const Run r = runChild(cli, c.args, dir / "err");
        const bool ended = r.status >= 0 && r.status != 127;
        const bool met = ended && (tallymere::bench::smokeRun() ||
                                   (r.peakMb < c.maxMb && (c.maxSeconds == 0 || r.cpuSeconds < c.maxSeconds)));
        allMet = allMet && met;
        const std::string target =
            "< " + std::to_string(static_cast<int>(c.maxMb)) + " MB" +
            (c.maxSeconds > 0 ? ", " + std::to_string(static_cast<int>(c.maxSeconds)) + " s" : "");
        std::printf("%-42s %6d %6.2f %6.2f %8.1f  %-18s %s%s\n", c.name.c_str(), r.status, r.cpuSeconds, r.seconds,
                    r.peakMb, target.c_str(), r.message.c_str(), met ? "" : "  MISSED");
    }
    allMet = compareWithR(cli, sheet, dir / "err") && allMet;
    fs::remove_all(dir);
    return allMet ? 0 : 1;
}
