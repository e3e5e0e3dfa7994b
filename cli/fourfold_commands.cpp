// fourfold, fisher and chi2p: the four-fold pages of the desktop program.

#include <memory>
#include <utility>

#include "cli/common.hpp"
#include "base/numbers.hpp"
#include "stats/fourfold.hpp"
#include "stats/kernels.hpp"

namespace tallymere::cli {

namespace {

struct FourCells {
    std::string a, b, c, d;
    FourFoldCells parse() const { return {parseNumber(a), parseNumber(b), parseNumber(c), parseNumber(d)}; }
};

CLI::App& fourCellCommand(CLI::App& app, const char* name, const char* description, FourCells& cells,
                          CommonOptions& options) {
    CLI::App& cmd = *app.add_subcommand(name, description);
    cmd.add_option("A", cells.a, "cell a (row 1, column 1)")->required();
    cmd.add_option("B", cells.b, "cell b (row 1, column 2)")->required();
    cmd.add_option("C", cells.c, "cell c (row 2, column 1)")->required();
    cmd.add_option("D", cells.d, "cell d (row 2, column 2)")->required();
    addCommonOptions(cmd, options);
    return cmd;
}

}  // namespace

void registerFourFoldCommands(CLI::App& app, std::ostream& out) {
    {
        auto in = std::make_shared<std::pair<FourCells, CommonOptions>>();
        CLI::App& cmd = fourCellCommand(app, "fourfold", "chi-square analysis of a 2x2 table a b / c d", in->first,
                                        in->second);
        setCommandBody(cmd, [in] {
            return printedReport(sgbkf(in->first.parse(), decimalsFrom(in->second)), in->second);
        }, out);
    }
    {
        auto in = std::make_shared<std::pair<FourCells, CommonOptions>>();
        CLI::App& cmd = fourCellCommand(app, "fisher", "Fisher's exact test of a 2x2 table (cells rounded to whole numbers)",
                                        in->first, in->second);
        setCommandBody(cmd, [in] {
            return printedReport(jszjgl(in->first.parse(), decimalsFrom(in->second)).report, in->second);
        }, out);
    }
    {
        struct Chi2pInput {
            std::string chi, df;
            CommonOptions options;
        };
        auto in = std::make_shared<Chi2pInput>();
        CLI::App& cmd = *app.add_subcommand("chi2p", "p-value of a chi-square value and its degrees of freedom");
        cmd.add_option("CHI", in->chi, "chi-square value")->required();
        cmd.add_option("DF", in->df, "degrees of freedom (a whole number)")->required();
        addCommonOptions(cmd, in->options);
        setCommandBody(cmd, [in] {
            const DecimalSettings dec = decimalsFrom(in->options);
            const long double chi = parseNumber(in->chi);
            const int df = parseInteger(in->df);
            return formatNumber(kf2p(df, chi, dec.p_dec)) + "\n";
        }, out);
    }
}

}  // namespace tallymere::cli
