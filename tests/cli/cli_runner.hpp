#pragma once
// Runs the built tallymere-cli (path in TALLYMERE_CLI) and captures its output.

#include <string>
#include <vector>

struct CliResult {
    int status = -1;
    std::string out, err;
};

// stdinText, when given, is fed to the program's standard input.
CliResult runCli(const std::vector<std::string>& args, const std::string& stdinText = "");
