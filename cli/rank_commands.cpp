// rank: the signed-rank, rank-sum and Kruskal–Wallis tests on sheet columns.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "cli/common.hpp"
#include "cli/tsv.hpp"
#include "report/json.hpp"
#include "sheetfile/sheet_file.hpp"
#include "stats/rank_tests.hpp"

namespace tallymere::cli {

namespace {

using report::jsonArray;
using report::jsonNumbers;
using report::JsonObject;

// The test chosen on the command line. It sets how many columns are allowed, which columns are the
// default and which gather and analyse functions run.
enum class RankTest { Signed, Paired, Sum, KruskalWallis };

const EnumNames<RankTest> kRankTests = {{"signed", RankTest::Signed},
                                        {"paired", RankTest::Paired},
                                        {"sum", RankTest::Sum},
                                        {"kw", RankTest::KruskalWallis}};

// The columns a test takes.
std::pair<std::size_t, std::size_t> columnsOf(RankTest test) {
    // The pair is the least and the most number of columns. Kruskal-Wallis leaves the switch for
    // the return below it, which also gives the function a result on every path.
    switch (test) {
        case RankTest::Signed: return {1, 1};
        case RankTest::Paired:
        case RankTest::Sum: return {2, 2};
        case RankTest::KruskalWallis: break;
    }
    return {static_cast<std::size_t>(kKruskalWallisMinGroups), static_cast<std::size_t>(kKruskalWallisMaxGroups)};
}

// "I,J,…": column numbers from 1, or variable names of a .csv or .xlsx
// file's name row (a part that reads as a whole number is a number).
std::vector<ColumnChoice> columnChoices(const std::string& text, RankTest test, const sheetfile::Rows* rows) {
    std::vector<std::string> parts;
    // Splits at each comma and keeps empty parts: "1,,2" gives "1", "" and "2", and an empty text
    // gives one empty part. The last part has no comma after it, so it is stored before the loop
    // ends.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(',', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The number of parts is checked before any part is read, so the callers can index choices up
    // to the least count of the test without looking.
    const auto [least, most] = columnsOf(test);
    if (parts.size() < least || parts.size() > most)
        throw ConversionError(text, "列号" + quoteInput(text) + "应写成" + std::to_string(least) +
                                        (least == most ? "" : "至" + std::to_string(most)) +
                                        "个从1起的列号或变量名，以逗号分开。");
    std::vector<ColumnChoice> choices;
    for (const std::string& part : parts) {
        long double value = 0;
        int column = 0;
        // A number wins over a name: a variable called "2020" cannot be chosen by that name, since
        // the part is taken as column 2020. Without a name row every part goes to parseInteger.
        // value only receives what readsAsNumber writes and is not used further.
        if (readsAsNumber(part, &value) || !rows) {
            column = parseInteger(part);
        } else {
            // An empty list to refer to when the file has no rows; each name then counts as not
            // found instead of front() being called on an empty vector.
            const std::vector<std::string> none;
            const std::vector<std::string>& names = rows->empty() ? none : rows->front();
            // The comparison is exact and the first match wins. Blanks are not trimmed, so "a, b"
            // looks for a variable named " b".
            const auto found = std::find(names.begin(), names.end(), part);
            // An empty part is refused even where the name row has an empty cell that would match
            // it.
            if (part.empty() || found == names.end())
                throw CheckError("文件的变量名行中没有" + quoteInput(part) + "。");
            // The offset in the name row counts from 0 and columns count from 1, so the third name
            // is column 3.
            column = static_cast<int>(found - names.begin()) + 1;
        }
        // The label is made from the column number also when the column was chosen by name.
        choices.push_back({column, "C" + std::to_string(column)});
    }
    return choices;
}

// The chosen columns of a file or standard input, read as the ttest command
// reads them: a .csv or .xlsx file as the data sheet opens it, anything
// else as tab-separated text.
ReadSheetColumns readChosen(const std::string& file, const std::string& columns, RankTest test,
                            std::vector<ColumnChoice>& choices) {
    const std::optional<sheetfile::FileKind> kind = sheetfile::fileKindOf(file);
    if (kind == sheetfile::FileKind::Csv || kind == sheetfile::FileKind::Xlsx) {
        sheetfile::Rows rows;
        try {
            // The message is caught only to put the file's name in front of it; the error stays a
            // CheckError and so keeps its exit status.
            rows = sheetfile::readDataFile(file);
        } catch (const CheckError& e) {
            throw CheckError(std::string(kCannotOpenSheet) + quoteInput(file) + "：" + e.what());
        }
        // The file has to be read first, because the names are looked up in its first row. choices
        // must be filled before the sheet is made from it.
        choices = columnChoices(columns, test, &rows);
        ReadSheetColumns sheet(choices);
        std::size_t width = 0;
        // A negative lastColumn is raised to 0 before the cast, which would otherwise turn it into
        // a huge number. Cells to the right of the last chosen column are not offered to the
        // sheet.
        const auto last = static_cast<std::size_t>(std::max(sheet.lastColumn(), 0));
        sheet.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::vector<std::string>& row = rows[r];
            // The width counts all cells of the row, also those right of the last chosen column,
            // and must be taken before the row is emptied below.
            width = std::max(width, row.size());
            // Empty cells are left out except in the first row, which holds the variable names.
            // The +1 turns both indexes into sheet positions, so rows[1][0] is column 1, row 2.
            for (std::size_t c = 0; c < std::min(row.size(), last); ++c)
                if (!row[c].empty() || r == 0) sheet.add(static_cast<int>(c) + 1, static_cast<int>(r) + 1, row[c]);
            // Swapping with an empty temporary gives the row's storage back at once, where clear()
            // would keep its capacity. The file's rows thus shrink while the sheet grows.
            std::vector<std::string>().swap(row);
        }
        sheet.setColumnCount(sheetColumnCount(width));
        return sheet;
    }
    // Tab-separated text passes no name row, so only column numbers work here. The list is read
    // before the input is opened, so a bad list is reported first.
    choices = columnChoices(columns, test, nullptr);
    InputText input(file, kCannotOpenSheet);
    ReadSheetColumns sheet(choices);
    readSheetColumns(input, sheet);
    return sheet;
}

// Writes the p members that the signed-rank and rank-sum results share. An exact p has no z to
// report, so z is then null and p_exact is true.
void pJson(JsonObject& o, const RankP& p, const std::optional<std::string>& range) {
    o.number("p", p.p).boolean("p_exact", p.exact).number("z", p.exact ? std::nullopt : std::optional(p.z));
    // The range as plain text, as the other commands write it ("0.02<p≤0.05").
    std::string plain = range.value_or("");
    // Each "&lt;" becomes "<". The search goes on from the replaced place, which cannot match
    // again because a match starts with "&".
    for (std::size_t at = plain.find("&lt;"); at != std::string::npos; at = plain.find("&lt;", at))
        plain.replace(at, 4, "<");
    // A missing range is written as null, not as the empty text that plain then holds.
    o.raw("p_range", range ? report::jsonString(plain) : "null");
}

// Without extras no member is added at all. Without a shift estimate its three members are left
// out and only r is written, so readers of the JSON must allow for missing keys.
void extrasJson(JsonObject& o, const std::optional<RankExtras>& x) {
    if (!x) return;
    if (x->shift)
        o.number("hodges_lehmann", x->shift->value)
            .raw("hodges_lehmann_ci95", jsonNumbers({x->shift->lower, x->shift->upper}))
            .boolean("ci_exact", x->shiftExact);
    o.number("r", x->r);
}

// The test's name comes from the mode in the result. Only the one-sample test writes test_value,
// though the command passes --value on in both modes.
std::string signedJson(const SignedRankResult& r) {
    JsonObject o;
    o.text("command", "rank").text("test", r.mode == SignedRankMode::Paired ? "paired" : "signed");
    if (r.mode == SignedRankMode::OneSample) o.number("test_value", r.testValue);
    o.integer("count", r.count).integer("zeros", r.zeros).integer("n", r.n);
    o.number("T_plus", r.tPlus).number("T_minus", r.tMinus).number("T", r.T);
    pJson(o, r.p, r.range);
    extrasJson(o, r.extras);
    return o.str();
}

std::string sumJson(const RankSumResult& r) {
    JsonObject o;
    o.text("command", "rank").text("test", "sum");
    // The counts are cast because a braced list of long double does not accept integer variables,
    // which would be a narrowing conversion.
    o.raw("n", jsonNumbers({static_cast<long double>(r.n1), static_cast<long double>(r.n2)}));
    o.raw("rank_sums", jsonNumbers({r.rankSum1, r.rankSum2}));
    o.raw("mean_ranks", jsonNumbers({r.meanRank1, r.meanRank2}));
    o.number("T", r.T).number("U", r.U);
    pJson(o, r.p, r.range);
    extrasJson(o, r.extras);
    return o.str();
}

std::string kwJson(const KruskalWallisResult& r) {
    JsonObject o;
    o.text("command", "rank").text("test", "kw");
    std::vector<std::string> groups;
    // Each group becomes an object of its own; the finished texts are then joined into the array,
    // in the order of the result.
    for (const KruskalWallisGroup& g : r.groups) {
        JsonObject j;
        j.text("name", g.name).integer("n", g.n).number("median", g.median);
        groups.push_back(j.number("rank_sum", g.rankSum).number("mean_rank", g.meanRank).str());
    }
    o.raw("groups", jsonArray(groups)).number("H", r.H).integer("df", r.df).number("p", r.chiP);
    // Here p_exact is the exact p itself, while in the other rank tests the same key is a true or
    // false.
    o.number("p_exact", r.exactP);
    // Both members of the simulation are written in every case and are null when none was run.
    o.number("p_simulated", r.simulated ? std::optional(r.simulated->p) : std::nullopt);
    o.number("p_simulated_se", r.simulated ? std::optional(r.simulated->standardError) : std::nullopt);
    return o.str();
}

}  // namespace

// Registers one command for all four tests. Its options live in a shared_ptr captured by the body,
// since CLI11 fills them after this function has returned.
void registerRankCommands(CLI::App& app, std::ostream& out) {
    struct RankOptions {
        RankTest test = RankTest::Signed;
        std::string file;
        std::string columns;
        std::string value = "0";
        CommonOptions options;
    };
    auto in = std::make_shared<RankOptions>();
    CLI::App& cmd = *app.add_subcommand(
        "rank", "Wilcoxon signed-rank (one sample or paired), rank-sum (Mann-Whitney) or Kruskal-Wallis test");
    addEnumOption(cmd, "TEST", in->test, kRankTests, "signed, paired, sum or kw")->required();
    cmd.add_option("FILE", in->file,
                   "the sheet: a .csv or .xlsx file, or tab-separated text; variable names, then data rows "
                   "(default: stdin)");
    cmd.add_option("--columns", in->columns,
                   "sample columns, counted from 1, or variable names of a .csv or .xlsx file: one (signed), "
                   "two (paired, sum) or 3 to 10 (kw), separated by commas (default 1; 1,2; 1,2,3)");
    cmd.add_option("--value", in->value, "the value the signed-rank test compares the sample with (default 0)");
    addCommonOptions(cmd, in->options);
    addExactPOption(cmd, in->options);
    setCommandBody(
        cmd,
        [in] {
            const DecimalSettings dec = decimalsFrom(in->options);
            std::string columns = in->columns;
            // The default depends on the test, which is known only after parsing, so an empty text
            // stands for "not given" until here. A --columns with an empty value therefore gets
            // the default too.
            if (columns.empty())
                columns = in->test == RankTest::Signed ? "1" : in->test == RankTest::KruskalWallis ? "1,2,3" : "1,2";
            std::vector<ColumnChoice> choices;
            ReadSheetColumns sheet = readChosen(in->file, columns, in->test, choices);
            switch (in->test) {
                case RankTest::Signed:
                case RankTest::Paired: {
                    const bool paired = in->test == RankTest::Paired;
                    // The one-sample test has no second column, so the first is passed in its
                    // place. For the paired test choices[1] exists because columnChoices has
                    // insisted on two columns.
                    const SignedRankInput input =
                        gatherSignedRank(sheet, paired ? SignedRankMode::Paired : SignedRankMode::OneSample, choices[0],
                                         paired ? choices[1] : choices[0], in->value);
                    return printed(analyseSignedRank(input, dec), in->options, renderSignedRank, signedJson);
                }
                case RankTest::Sum: {
                    // The result is empty when the chosen columns hold no data, so it must be
                    // tested before either sample is used.
                    auto samples = gatherTwoSamples(sheet, choices[0], choices[1]);
                    if (!samples) throw CheckError("所选的列没有数据。");
                    return printed(analyseRankSum(samples->first, samples->second, dec), in->options, renderRankSum,
                                   sumJson);
                }
                case RankTest::KruskalWallis: break;
            }
            // Kruskal-Wallis passes all the choices on, since its number of groups varies, where
            // the other tests name one or two columns.
            return printed(analyseKruskalWallis(gatherKruskalWallis(sheet, choices), dec), in->options,
                           renderKruskalWallis, kwJson);
        },
        out);
}

}  // namespace tallymere::cli
