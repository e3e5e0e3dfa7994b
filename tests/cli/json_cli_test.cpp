// --json and --exact-p of the command line, read back with an independent
// JSON parser.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_runner.hpp"

namespace {

using nlohmann::json;

const std::string kSleep =  // Student's sleep data, the two groups side by side
    "x\ty\n0.7\t1.9\n-1.6\t0.8\n-0.2\t1.1\n-1.2\t0.1\n-0.1\t-0.1\n3.4\t4.4\n3.7\t5.5\n0.8\t1.6\n0.0\t4.6\n2.0\t3.4\n";

// Runs the command and parses its one output line as a JSON object.
json runJson(const std::vector<std::string>& args, const std::string& input = "") {
    const CliResult r = runCli(args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "not one line: " << r.out;
    return json::parse(r.out);  // throws, failing the test, on anything that is not JSON
}

// One command and one member of its JSON output with the value it must hold.
struct JsonCase {
    std::vector<std::string> args;
    std::string input;
    json::json_pointer member;
    json expected;
};

TEST(JsonCli, EveryAnalysisPrintsItsValuesAsNumbers) {
    std::string oneTo601 = "x\n";  // df 600, the t table's last row
    for (int i = 1; i <= 601; ++i) oneTo601 += std::to_string(i) + "\n";
    // Eight values (variance 6) against five with the larger variance (40):
    // the F ratio puts the second sample on top.
    const std::string eightAgainstFive = "a\tb\n1\t1\n2\t5\n3\t9\n4\t13\n5\t17\n6\t\n7\t\n8\t\n";
    const JsonCase cases[] = {
        {{"fourfold", "30", "10", "8", "12", "--json"}, "", json::json_pointer("/chi2/chi2"), 7.033},
        {{"fourfold", "30", "10", "8", "12", "--json"},
         "",
         json::json_pointer("/chi2_corrected/p_range"),
         "0.01<p<0.05"},
        {{"fourfold", "30", "10", "8", "12", "--json"}, "", json::json_pointer("/odds_ratio/ci95"), {1.431, 14.15}},
        {{"fourfold", "3", "10", "8", "2", "--json"}, "", json::json_pointer("/chi2"), nullptr},
        {{"fourfold", "3", "10", "8", "2", "--json"}, "", json::json_pointer("/advised"), "fisher"},
        // 3 1 / 1 3: P(a=k) = C(4,k)²/70, so one-sided 17/70 and two-sided 34/70.
        {{"fourfold", "3", "1", "1", "3", "--json"}, "", json::json_pointer("/fisher_p_two_sided"), 0.4857},
        {{"fourfold", "3", "1", "1", "3", "--json"}, "", json::json_pointer("/fisher_p_one_sided"), 0.2429},
        // Expected counts (row total × column total / 101) to --proc-dec's 4 decimals.
        {{"fourfold", "10", "20", "30", "41", "--proc-dec", "4", "--json"},
         "",
         json::json_pointer("/expected"),
         {11.8812, 18.1188, 28.1188, 42.8812}},
        {{"fisher", "3", "10", "8", "2", "--json", "--p-dec", "6"}, "", json::json_pointer("/p_two_sided"), 0.012278},
        {{"fisher", "600", "10", "8", "600", "--json"}, "", json::json_pointer("/too_large"), false},
        {{"chi2p", "3.84", "1", "--json"}, "", json::json_pointer("/p"), 0.05},
        {{"paired", "30", "13", "4", "53", "--json"}, "", json::json_pointer("/kappa"), 0.644},
        {{"paired", "30", "13", "4", "53", "--json"}, "", json::json_pointer("/odds_ratio/value"), 3.25},
        {{"rxc", "--json"}, "10\t20\n30\t40\n", json::json_pointer("/chi2"), 0.794},
        {{"rxr", "--json"}, "10\t2\n3\t40\n", json::json_pointer("/kappa"), 0.741},
        {{"ttest", "independent", "--json"}, kSleep, json::json_pointer("/t/p"), nullptr},
        {{"ttest", "independent", "--json", "--exact-p"}, kSleep, json::json_pointer("/t_prime/p"), 0.0794},
        {{"ttest", "independent", "--json", "--exact-p"}, kSleep, json::json_pointer("/t_prime/ci95"), {-3.37, 0.21}},
        {{"ttest", "independent", "--json"}, kSleep, json::json_pointer("/t_prime/df_unrounded"), 17.776},
        {{"ttest", "paired", "--json", "--exact-p", "--p-dec", "6"}, kSleep, json::json_pointer("/t/p"), 0.002833},
        {{"ttest", "one", "--value", "1", "--json"}, kSleep, json::json_pointer("/samples/0/sd"), 1.79},
        {{"ttest", "one", "--value", "3", "--json"},
         "x\n1\n2\n3\n4\n5\n6\n",
         json::json_pointer("/t/p_range"),
         "p>0.05"},
        {{"ttest", "one", "--value", "1", "--json"},
         "x\n1\n2\n3\n4\n5\n6\n",
         json::json_pointer("/t/p_range"),
         "0.01<p<0.05"},
        {{"ttest", "one", "--value", "300", "--json", "--exact-p"},
         oneTo601,
         json::json_pointer("/t/p_range"),
         "p>0.05"},
        {{"ftest", "--json", "--exact-p"}, kSleep, json::json_pointer("/p"), 0.7427},
        {{"ftest", "--json"}, kSleep, json::json_pointer("/df"), {9, 9}},
        {{"ftest", "--json"}, eightAgainstFive, json::json_pointer("/df"), {4, 7}},
    };
    for (const JsonCase& c : cases) {
        const json result = runJson(c.args, c.input);
        EXPECT_EQ(result.value(json::json_pointer("/command"), ""), c.args[0]);
        ASSERT_TRUE(result.contains(c.member)) << c.args[0] << " " << c.member.to_string() << " in " << result;
        EXPECT_EQ(result[c.member], c.expected) << c.args[0] << " " << c.member.to_string() << " in " << result;
    }
}

// --exact-p on the analyses that had no exact results before. References as in
// tests/stats/exact_results_test.cpp (mpmath, enumeration, hand counts).
TEST(JsonCli, ExactPAddsEffectSizesAndExactTests) {
    const JsonCase cases[] = {
        {{"fourfold", "30", "10", "8", "12", "--json", "--exact-p"}, "", json::json_pointer("/fisher_mid_p"), 0.0075},
        {{"fourfold", "30", "10", "8", "12", "--json", "--exact-p"},
         "",
         json::json_pointer("/conditional_or/ci95"),
         {1.243, 16.561}},
        {{"fourfold", "30", "10", "8", "12", "--json", "--exact-p"},
         "",
         json::json_pointer("/risk_difference/ci95"),
         {0.088, 0.561}},
        {{"fourfold", "0", "10", "5", "5", "--json", "--exact-p"}, "", json::json_pointer("/not_given"), {"RR"}},
        {{"fisher", "3", "1", "1", "3", "--json", "--exact-p"},
         "",
         json::json_pointer("/fisher_p_probability_rule"),
         0.4857},
        {{"paired", "30", "13", "4", "53", "--json", "--exact-p"}, "", json::json_pointer("/mcnemar_exact_p"), 0.049},
        {{"rxc", "--json", "--exact-p"}, "3\t1\t0\n1\t2\t3\n0\t1\t2\n", json::json_pointer("/exact_p"), 0.2727},
        {{"rxc", "--json", "--exact-p"}, "3\t1\t0\n1\t2\t3\n0\t1\t2\n", json::json_pointer("/cramers_v"), 0.492},
        {{"rxr", "--json", "--exact-p"},
         "20\t5\t3\n2\t30\t4\n1\t6\t25\n",
         json::json_pointer("/kappa_ci95"),
         {0.543, 0.793}},
        {{"ftest", "--json", "--exact-p"}, kSleep, json::json_pointer("/variance_ratio_ci95"), {0.311, 5.043}},
    };
    for (const JsonCase& c : cases) {
        const json result = runJson(c.args, c.input);
        ASSERT_TRUE(result.contains(c.member)) << c.args[0] << " " << c.member.to_string() << " in " << result;
        EXPECT_EQ(result[c.member], c.expected) << c.args[0] << " " << c.member.to_string() << " in " << result;
    }
    // Without the option the members are not there at all.
    EXPECT_FALSE(runJson({"fourfold", "30", "10", "8", "12", "--json"}, "").contains("fisher_mid_p"));

    // Batch under Fisher's rule: three more columns, in TAB lines and JSON.
    const CliResult tab = runCli({"batch", "fisher", "--exact-p"}, "3 1 1 3\n");
    ASSERT_EQ(tab.status, 0) << tab.err;
    EXPECT_EQ(tab.out,
              "a\tb\tc\td\t双侧p值\t双侧p值范围\t单侧p值\t单侧p值范围\t条件MLE OR\tOR 95% CI(精确)\tmid-P(双侧)\n"
              "3\t1\t1\t3\t0.4857\tp>0.05\t0.2429\tp>0.05\t6.408\t0.212-626.244\t0.2571\n");
    const json line = runJson({"batch", "fisher", "--exact-p", "--json"}, "3 1 1 3\n");
    EXPECT_EQ(line["conditional_or"], 6.408);
    EXPECT_EQ(line["conditional_or_ci95"], json({0.212, 626.244}));
    EXPECT_EQ(line["mid_p"], 0.2571);
}

TEST(JsonCli, BatchPrintsOneObjectPerTable) {
    std::string input = "# a comment\n12 5 6 17\n\n1 9 11 3\n600 10 8 600\n";
    for (int i = 0; i < 3000; ++i) input += std::to_string(i % 40 + 1) + " 7 9 " + std::to_string(i % 13) + "\n";
    const CliResult one = runCli({"batch", "chisq", "--json", "--jobs", "1"}, input);
    ASSERT_EQ(one.status, 0) << one.err;
    std::vector<json> objects;
    std::istringstream lines(one.out);
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    ASSERT_EQ(objects.size(), 3003u) << "no header, one object per table";
    EXPECT_EQ(objects[0], json::parse(R"({"a":12,"b":5,"c":6,"d":17,"chi2":7.821,"corrected":false,"p":0.0052,)"
                                      R"("p_range":"p<0.01","fisher_p":0.0095,"fisher_instead":null})"));
    EXPECT_EQ(objects[1]["fisher_instead"], "n<40");
    EXPECT_EQ(objects[1]["chi2"], nullptr);
    // Fisher at any n: 600 10 / 8 600 has p2 = 7.8398778206465e-327
    // (tools/exact_p/fisher_large_reference.py), below a double's range, so
    // its text is checked.
    std::istringstream again(one.out);
    std::string third;
    for (int i = 0; i < 3; ++i) std::getline(again, third);
    EXPECT_NE(third.find("\"fisher_p\":7.83987782064"), std::string::npos) << third;

    const json paired = json::parse(runCli({"batch", "mcnemar", "--json"}, "1 9 11 3\n").out);
    EXPECT_EQ(paired["corrected"], true);
    EXPECT_EQ(paired["kappa"], -0.667);

    // Two jobs: the same lines, and the same stop at a bad line.
    EXPECT_EQ(runCli({"batch", "chisq", "--json", "--jobs", "2"}, input).out, one.out);
    const std::string bad = input + "1 2 x 4\n5 6 7 8\n";
    const CliResult badOne = runCli({"batch", "chisq", "--json", "--jobs", "1"}, bad);
    const CliResult badTwo = runCli({"batch", "chisq", "--json", "--jobs", "2"}, bad);
    EXPECT_EQ(badOne.status, 2);
    EXPECT_EQ(badTwo.status, badOne.status);
    EXPECT_EQ(badTwo.out, one.out);
    EXPECT_EQ(badTwo.err, badOne.err);
}

TEST(JsonCli, NamesFromTheSheetStayValidJson) {
    // A quote, a backslash and a byte that is not UTF-8 in the variable
    // names (a control character is refused with its line, io_cli_test).
    const std::string sheet = "a\"b\\c\tz\xff\n1\t2\n2\t4\n3\t7\n";
    const json result = runJson({"ftest", "--json"}, sheet);
    EXPECT_EQ(result["samples"][0]["name"], "a\"b\\c");
    EXPECT_EQ(result["samples"][1]["name"], "z\xEF\xBF\xBD");  // U+FFFD
}

TEST(JsonCli, ExactPChangesNothingWithoutIt) {
    // Without --exact-p the report is the one every earlier version printed.
    const CliResult plain = runCli({"ttest", "independent"}, kSleep);
    const CliResult exact = runCli({"ttest", "independent", "--exact-p"}, kSleep);
    EXPECT_EQ(plain.out.find("p值(双侧)"), std::string::npos);
    EXPECT_NE(exact.out.find("p值(双侧)\t0.0792\n差值的95%置信区间\t-3.36～0.2\n"), std::string::npos) << exact.out;
    // Text is plain: the paired effect size's subscript is written d_z, no tag.
    const CliResult paired = runCli({"ttest", "paired", "--exact-p"}, kSleep);
    EXPECT_NE(paired.out.find("\n效应量d_z\t"), std::string::npos) << paired.out;
    EXPECT_EQ(paired.out.find("</"), std::string::npos) << paired.out;

    const CliResult both = runCli({"fourfold", "1", "2", "3", "4", "--json", "--html"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "");
}

}  // namespace
