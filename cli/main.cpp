// tallymere-cli: the analyses of the desktop program, run from scripts.
// Exit status: 0 done, 1 a check of the program, a floating-point fault, an
// input that cannot be read or an output that cannot be written, 2 a text
// that is not a number (or a bad command line); a closed pipe ends it by
// SIGPIPE.

#include <csignal>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.hpp"
#include "base/version.hpp"
#include "cli/common.hpp"

namespace {

// CLI11 takes an argument that starts with "-." (as in -.5) for an option,
// though "-" and a digit it already takes for a value. Each such argument is
// handed to CLI11 as a stand-in that it takes for a value: "-0", a tag and
// the argument's position. Every option stores the original text again, and
// a parse error shows it.
class NegativeValues {
public:
    NegativeValues(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
        for (const std::string& arg : args_)
            if (arg.find(kTag) != std::string::npos) return;  // a stand-in could not be told from it
        for (std::size_t i = 0; i < args_.size(); ++i) {
            if (!args_[i].starts_with("-.")) continue;
            std::string standIn = std::string(kTag) + std::to_string(i) + "-";
            standIns_.emplace_back(standIn, args_[i]);
            args_[i] = std::move(standIn);
        }
    }

    // The arguments after the program name, last first, as CLI11's parse takes them.
    std::vector<std::string> reversedArgs() const { return {args_.rbegin(), args_.rend()}; }

    // Makes every option of the app and of its subcommands store the original texts.
    void restoreIn(CLI::App& app) const {
        if (standIns_.empty()) return;
        for (CLI::Option* option : app.get_options())
            option->transform(CLI::Validator(
                [this](std::string& value) {
                    value = restored(std::move(value));
                    return std::string();
                },
                ""));
        for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) restoreIn(*sub);
    }

    // The text with every stand-in put back to its original.
    std::string restored(std::string text) const {
        for (const auto& [standIn, original] : standIns_)
            for (std::size_t at = text.find(standIn); at != std::string::npos;
                 at = text.find(standIn, at + original.size()))
                text.replace(at, standIn.size(), original);
        return text;
    }

private:
    static constexpr std::string_view kTag = "-0tallymere-value-";
    std::vector<std::string> args_;
    std::vector<std::pair<std::string, std::string>> standIns_;  // stand-in, original
};

// Flushes standard output; false when what was written did not all arrive
// (a full disk, a closed output).
bool outputWritten() {
    std::cout.flush();
    return static_cast<bool>(std::cout);
}

int outputFailed() {
    std::cerr << "无法写入标准输出。\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tallymere;
    // A reader that closes the pipe (`| head`) ends the program as it ends
    // any Unix filter: quietly, by SIGPIPE (status 141 in the shell), also
    // when the caller left SIGPIPE ignored, which would turn it into a
    // write error with a message.
    std::signal(SIGPIPE, SIG_DFL);
    CLI::App app{"Tallymere: significance tests on counts and small samples"};
    app.name("tallymere-cli");
    app.require_subcommand(1);
    app.set_version_flag("--version", "tallymere-cli " + std::string(kVersion));
    app.footer(
        "Without --config a command reads the desktop program's settings file: kf.ini beside\n"
        "the programs when it is there and can be written, else $XDG_CONFIG_HOME/tallymere/kf.ini\n"
        "(~/.config/tallymere/kf.ini), else the installed default; with none of them the\n"
        "decimals are 3, 4 and 2. The file is only read.\n");

    // Reports are gathered first, so a failing command prints nothing on stdout.
    std::ostringstream out;
    cli::registerFourFoldCommands(app, out);
    cli::registerContingencyCommands(app, out);
    cli::registerSampleCommands(app, out);
    cli::registerRankCommands(app, out);

    const NegativeValues values(argc, argv);
    values.restoreIn(app);
    app.failure_message([&values](const CLI::App* failed, const CLI::Error& e) {
        return values.restored(CLI::FailureMessage::simple(failed, e));
    });

    // Every error ends here with a message and a status, never in std::terminate.
    try {
        app.parse(values.reversedArgs());
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        if (!outputWritten()) return outputFailed();
        return status == 0 ? 0 : 2;
    } catch (const ConversionError& e) {
        std::cerr << e.what() << '\n';
        return 2;
    } catch (const Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "内存不足，计算未完成。\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "发生意外错误，计算未完成：" << e.what() << '\n';
        return 1;
    } catch (...) {
        std::cerr << "发生意外错误，计算未完成。\n";
        return 1;
    }
    std::cout << out.str();
    if (!outputWritten()) return outputFailed();
    return 0;
}
