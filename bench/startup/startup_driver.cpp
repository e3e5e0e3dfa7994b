// Start-up benchmark: runs the program's start (startup_window), a bare Qt
// main window (startup_bare_window) and the bare window with one line of
// Chinese text (startup_text_window) in turn, each as a fresh process, and
// prints for each the time from process start to the window's first paint and
// the resident memory then, as medians over the runs, with the ratios of the
// program to the bare window (the target) and to the text window (what the
// program adds beyond showing text at all).
//
//   startup_driver [--runs N] [--warmup N]
//
// The two programs are looked for beside this one. The display is the one of
// the environment: QT_QPA_PLATFORM=offscreen, or an X server in DISPLAY
// (e.g. Xvfb) with QT_QPA_PLATFORM=xcb.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double ms = 0;  // process start to first paint
    double rssMiB = 0;  // resident memory at first paint
    double hwmMiB = 0;  // peak resident memory up to then
};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the program, reads its "shown" line and waits for it to end.
std::optional<Run> runOnce(const std::string& program) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Qt's start-up chatter would only clutter the table.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char> path(program.begin(), program.end());
    path.push_back('\0');
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const long long start = monotonicNs();
    const int failed = posix_spawn(&pid, path.data(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(failed));
        return std::nullopt;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    std::istringstream line(text.substr(std::min(text.find("shown "), text.size())));
    std::string word;
    long long shown = 0;
    long rss = 0, hwm = 0;
    if (!(line >> word >> shown >> rss >> hwm) || word != "shown") {
        std::fprintf(stderr, "%s did not report its window (exit status %d)\n", program.c_str(), status);
        return std::nullopt;
    }
    return Run{static_cast<double>(shown - start) / 1e6, static_cast<double>(rss) / 1024.0,
               static_cast<double>(hwm) / 1024.0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printRow(const char* name, const std::vector<double>& v, const char* unit) {
    std::printf("  %-22s median %8.1f %s  (min %.1f, max %.1f)\n", name, median(v), unit,
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21, warmup = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--warmup" && i + 1 < argc) {
            warmup = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--warmup N]\n", argv[0]);
            return 2;
        }
    }
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string window = (here / "startup_window").string();
    const std::string bare = (here / "startup_bare_window").string();
    const std::string text = (here / "startup_text_window").string();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    std::printf("platform %s, DISPLAY %s, %d runs of each after %d warm-up runs\n", platform ? platform : "(default)",
                display ? display : "(none)", runs, warmup);

    std::vector<Run> program, yardstick, textYardstick;
    std::vector<double> timeRatios, textTimeRatios;
    for (int i = 0; i < warmup + runs; ++i) {
        // In turn, so that a drift of the machine's speed touches all alike.
        const std::optional<Run> a = runOnce(window), b = runOnce(bare), c = runOnce(text);
        if (!a || !b || !c) return 1;
        if (i < warmup) continue;
        program.push_back(*a);
        yardstick.push_back(*b);
        textYardstick.push_back(*c);
        timeRatios.push_back(a->ms / b->ms);
        textTimeRatios.push_back(a->ms / c->ms);
    }
    auto column = [](const std::vector<Run>& rs, double Run::*field) {
        std::vector<double> v;
        for (const Run& r : rs) v.push_back(r.*field);
        return v;
    };
    std::printf("main window (startup_window):\n");
    printRow("start to first paint", column(program, &Run::ms), "ms ");
    printRow("resident memory", column(program, &Run::rssMiB), "MiB");
    printRow("peak resident memory", column(program, &Run::hwmMiB), "MiB");
    std::printf("bare QMainWindow (startup_bare_window):\n");
    printRow("start to first paint", column(yardstick, &Run::ms), "ms ");
    printRow("resident memory", column(yardstick, &Run::rssMiB), "MiB");
    printRow("peak resident memory", column(yardstick, &Run::hwmMiB), "MiB");
    std::printf("bare QMainWindow with one line of text (startup_text_window):\n");
    printRow("start to first paint", column(textYardstick, &Run::ms), "ms ");
    printRow("resident memory", column(textYardstick, &Run::rssMiB), "MiB");
    printRow("peak resident memory", column(textYardstick, &Run::hwmMiB), "MiB");
    auto ratios = [&](const char* title, const std::vector<Run>& base, const std::vector<double>& pairs) {
        std::printf("ratios, main window / %s:\n", title);
        std::printf("  start-up time   %.2f (median of the run-by-run ratios; ratio of medians %.2f)\n", median(pairs),
                    median(column(program, &Run::ms)) / median(column(base, &Run::ms)));
        std::printf("  resident memory %.2f\n",
                    median(column(program, &Run::rssMiB)) / median(column(base, &Run::rssMiB)));
        std::printf("  peak memory     %.2f\n",
                    median(column(program, &Run::hwmMiB)) / median(column(base, &Run::hwmMiB)));
    };
    ratios("bare window", yardstick, timeRatios);
    ratios("text window", textYardstick, textTimeRatios);
    return 0;
}
