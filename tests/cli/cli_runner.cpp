/*
 * Runs the program named by TALLYMERE_CLI through the shell and collects its status, output and
 * error text. Input and captured output are files in a temporary folder of the run, removed at the
 * end. The command is built from the inside out: environment and memory limit, arguments,
 * redirections, and last the pipe into head.
 */
#include "cli_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    // Single quotes cannot hold a single quote, so it closes them, adds an escaped one and opens
    // them again: a'b becomes 'a'\''b'.
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

CliResult runCli(const std::vector<std::string>& args, const std::string& stdinText, CliStreams streams) {
    const char* cli = std::getenv("TALLYMERE_CLI");
    if (!cli) return {};
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tallymere-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream in(dir / "in", std::ios::binary);
        if (streams != CliStreams::PipedFlood) in << stdinText;
    }
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer needs more address space than the limit leaves; the
    // plain build checks the floods' memory bound.
    const bool small = streams == CliStreams::SmallMemory;
#else
    const bool small = streams == CliStreams::SmallMemory || streams == CliStreams::PipedFlood;
#endif
    // The user's configuration folders: the test's own, or an empty one.
    const char* configHome = std::getenv("TALLYMERE_CLI_CONFIG_HOME");
    const std::string home = quoted(configHome ? configHome : (dir / "config").string());
    const std::string program = "XDG_CONFIG_HOME=" + home + " XDG_CONFIG_DIRS=" + home + " " + quoted(cli);
    // The limit is in KB and holds for the shell that sets it. For a flood the parentheses below
    // keep it to the program's side of the pipe.
    std::string command = small ? "ulimit -v 150000; " + program : program;
    for (const std::string& a : args) command += " " + quoted(a);
    if (streams == CliStreams::PipedFlood)
        command = "(" + stdinText + ") | (" + command + ")";
    else
        command += streams == CliStreams::ClosedStdin ? " <&-" : " <" + quoted((dir / "in").string());
    const bool intoHead = streams == CliStreams::IntoHead || streams == CliStreams::IntoHeadIgnoringSigpipe;
    if (intoHead) {
        // The status of a pipeline is that of head, so the program's own is written to a file
        // inside the braces. An ignored SIGPIPE is inherited by the program.
        command = std::string(streams == CliStreams::IntoHead ? "" : "trap '' PIPE; ") + "{ " + command + " 2>" +
                  quoted((dir / "err").string()) + "; echo $? >" + quoted((dir / "status").string()) +
                  "; } | head -n 1 >" + quoted((dir / "out").string());
    } else {
        command += streams == CliStreams::FullStdout     ? " >/dev/full"
                   : streams == CliStreams::ClosedStdout ? " >&-"
                                                         : " >" + quoted((dir / "out").string());
        command += " 2>" + quoted((dir / "err").string());
    }
    const int raw = std::system(command.c_str());
    CliResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (intoHead) r.status = std::atoi(slurp(dir / "status").c_str());
    // Without a captured stdout there is no such file, and slurp returns an empty text.
    r.out = slurp(dir / "out");
    r.err = slurp(dir / "err");
    std::filesystem::remove_all(dir);
    return r;
}
