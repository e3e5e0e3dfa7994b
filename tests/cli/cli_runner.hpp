#pragma once
// Runs the built tallymere-cli (path in TALLYMERE_CLI) and captures its output.

#include <string>
#include <vector>

struct CliResult {
    int status = -1;
    std::string out, err;
};

// How the program's standard input and output are connected.
enum class CliStreams {
    Captured,  // stdin reads stdinText, stdout is captured
    ClosedStdin,  // no standard input at all
    FullStdout,  // stdout is /dev/full: every write fails with "no space left"
    ClosedStdout,  // no standard output at all
    SmallMemory,  // as Captured, in an address space of 150 MB (ulimit -v)
    PipedFlood,  // stdin is a pipe from the shell command given as stdinText; the program
    // runs in an address space of 150 MB, stdout is captured
    IntoHead,  // as Captured, but stdout is a pipe into `head -n 1`, which closes it after one line;
    // status is the shell's ($?: 128 + the signal's number when a signal ended the program)
    IntoHeadIgnoringSigpipe,  // as IntoHead, started with SIGPIPE ignored (as some launchers leave it)
};

// stdinText, when given, is fed to the program's standard input. The
// program's XDG configuration folders are TALLYMERE_CLI_CONFIG_HOME when
// that is set, else an empty folder.
CliResult runCli(const std::vector<std::string>& args, const std::string& stdinText = "",
                 CliStreams streams = CliStreams::Captured);
