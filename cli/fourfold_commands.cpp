// fourfold, fisher and chi2p: the four-fold pages of the desktop program.

#include <memory>

#include "base/numbers.hpp"
#include "cli/common.hpp"
#include "cli/results_json.hpp"
#include "report/document.hpp"
#include "stats/fourfold.hpp"

namespace tallymere::cli {

namespace {

// Descriptions of the four cell arguments in the order a, b, c, d, row by row. fourfold and fisher
// share them, so a change here shows in the help of both.
const std::array<std::string, 4> kTableCells = {"cell a (row 1, column 1)", "cell b (row 1, column 2)",
                                                "cell c (row 2, column 1)", "cell d (row 2, column 2)"};

}  // namespace

void registerFourFoldCommands(CLI::App& app, std::ostream& out) {
    addFourCellCommand(app, out, "fourfold", "chi-square analysis of a 2x2 table a b / c d", kTableCells,
                       [](const FourFoldCells& cells, const DecimalSettings& dec, const CommonOptions& options) {
                           // The JSON repeats the cells as entered, but printed hands its callback
                           // only the result, so the lambda brings the cells along. It captures
                           // them by reference and must not be kept beyond this call.
                           return printed(analyseFourFold(cells, dec), options, renderFourFold,
                                          [&](const FourFoldResult& r) { return fourFoldJson(cells, r); });
                       });
    addFourCellCommand(
        app, out, "fisher", "Fisher's exact test of a 2x2 table (cells rounded to whole numbers)", kTableCells,
        [](const FourFoldCells& cells, const DecimalSettings& dec, const CommonOptions& options) {
            // The Fisher result carries its report ready made, so rendering only picks it out.
            // fisherJson needs no cells passed in, because the result holds the whole-number cells
            // that were used.
            return printed(
                jszjgl(cells, dec), options, [](const FisherPageResult& r) { return r.report; }, fisherJson);
        });
    {
        // Both values stay text until the body runs, since jskfpz takes the text as typed and
        // makes the checks on it.
        struct Chi2pInput {
            std::string chi, df;
            CommonOptions options;
        };
        auto in = std::make_shared<Chi2pInput>();
        CLI::App& cmd = *app.add_subcommand("chi2p", "p-value of a chi-square value and its degrees of freedom");
        cmd.add_option("CHI", in->chi, "chi-square value")->required();
        cmd.add_option("DF", in->df, "degrees of freedom (a whole number)")->required();
        addCommonOptions(cmd, in->options);
        setCommandBody(
            cmd,
            [in] {
                const DecimalSettings dec = decimalsFrom(in->options);
                // The window's checks: a negative value or df below 1 is refused.
                const long double p = jskfpz(in->chi, in->df, dec.p_dec);
                // Parsed again only for the JSON, which repeats both values. This comes after
                // jskfpz so that its checks speak first on a bad value.
                const long double chi = parseNumber(in->chi);
                const int df = parseInteger(in->df);
                return in->options.json ? chiSquarePJson(chi, df, p) + "\n" : report::pValueText(p, dec.p_dec) + "\n";
            },
            out);
    }
}

}  // namespace tallymere::cli
