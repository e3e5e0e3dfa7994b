// tallymere-cli: the analyses of the desktop program, run from scripts.
// Exit status: 0 done, 1 a check of the program or a floating-point fault,
// 2 a text that is not a number (or a bad command line).

#include <iostream>
#include <sstream>

#include "cli/common.hpp"
#include "base/errors.hpp"

int main(int argc, char** argv) {
    using namespace tallymere;
    CLI::App app{"Tallymere: significance tests on counts and small samples"};
    app.name("tallymere-cli");
    app.require_subcommand(1);

    // Reports are gathered first, so a failing command prints nothing on stdout.
    std::ostringstream out;
    cli::registerFourFoldCommands(app, out);
    cli::registerContingencyCommands(app, out);
    cli::registerSampleCommands(app, out);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    } catch (const ConversionError& e) {
        std::cerr << e.what() << '\n';
        return 2;
    } catch (const Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::cout << out.str();
    return 0;
}
