#include <gtest/gtest.h>

#include "cli_runner.hpp"

namespace {

TEST(FourfoldCli, PrintsTheReportText) {
    const CliResult r = runCli({"fourfold", "30", "10", "8", "12"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "自由度\t1\n\t卡方检验\n卡方\t7.033\np(双侧)\t0.008\np值范围\tp<0.01\n"
              "\t卡方检验(校正)\n卡方\t5.607\np(双侧)\t0.0179\np值范围\t0.01<p<0.05\n"
              "\tTa=25.33，Tb=14.67，Tc=12.67，Td=7.33，n=60，n≥40，min(T)≥5，*建议卡方取非校正值\n"
              "Fisher(双侧)p\t0.0113\nFisher(单侧)p\t0.0093\nOR\t4.5\nOR 95% CI\t1.431-14.15\n");
}

// A p that rounds to 0 is printed as a bound, never 0 (it printed
// "p(双侧) 0" and "Fisher(单侧)p 0"); in JSON it is its unrounded value.
// References: chi-square tail of 17.168 with df 1 (mpmath) 3.4215e-5; Fisher
// in rational arithmetic (Python fractions) 6.6719e-5 and 3.3360e-5.
TEST(FourfoldCli, APThatRoundsToZeroIsABound) {
    const CliResult r = runCli({"fourfold", "25", "14", "7", "32"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("卡方\t17.168\np(双侧)\t<0.0001\np值范围\tp<0.01\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Fisher(双侧)p\t0.0001\nFisher(单侧)p\t<0.0001\n"), std::string::npos) << r.out;

    const CliResult more = runCli({"fourfold", "25", "14", "7", "32", "--p-dec", "6"});
    EXPECT_NE(more.out.find("p(双侧)\t0.000034\n"), std::string::npos) << more.out;

    const CliResult json = runCli({"fourfold", "25", "14", "7", "32", "--json"});
    EXPECT_NE(json.out.find("\"chi2\":17.168,\"p\":0.000034215173139546,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"fisher_p_two_sided\":0.0001,\"fisher_p_one_sided\":0.0000333596168421629"),
              std::string::npos)
        << json.out;

    EXPECT_EQ(runCli({"chi2p", "100", "1"}).out, "<0.0001\n");
}

TEST(FourfoldCli, DecimalsAndHtml) {
    const CliResult r = runCli({"fourfold", "10", "2", "3", "15", "--test-dec", "1", "--html"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("<html>", 0), 0u);
    EXPECT_NE(r.out.find("OR 95% CI</td><td width=\"150\">3.5-177.5</td></tr></table></body></html>\n"),
              std::string::npos);
}

TEST(FourfoldCli, ErrorsGoToStderrWithStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"fourfold", "30", "abc", "8", "12"}, 2, "“abc”不是有效的数值。"},
        {{"fourfold", "0", "0", "0", "0"}, 1, "浮点运算错误：无效的运算。"},
        {{"fourfold", "30", "10", "8", "12", "--p-dec", "11"}, 2, "应在0到10之间"},
        // Refused as the window refuses them; df 0 once printed p = 0.
        {{"chi2p", "-1", "1"}, 1, "卡方值不能为负数。"},
        {{"chi2p", "3", "0"}, 1, "自由度不能小于1。"},
        {{"chi2p", "3.84", "1.5"}, 2, "“1.5”不是有效的整数。"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(FisherCli, PageComputation) {
    EXPECT_EQ(runCli({"fisher", "1", "9", "11", "3"}).out, "\tFisher精确检验\np(双侧)\t0.0028\np(单侧)\t0.0014\n");
    // Any n (n = 1016 here): p1 = 0.52848604907 (tools/exact_p/fisher_large_reference.py).
    EXPECT_EQ(runCli({"fisher", "600", "400", "10", "6"}).out, "\tFisher精确检验\np(双侧)\t1\np(单侧)\t0.5285\n");
}

TEST(Chi2pCli, PrintsTheValueAlone) {
    EXPECT_EQ(runCli({"chi2p", "3.841459", "1"}).out, "0.05\n");
    EXPECT_EQ(runCli({"chi2p", "100", "1", "--p-dec", "10"}).out, "<0.0000000001\n");
    // Aborted with Boost's overflow_error from gamma_q.
    const CliResult tiny = runCli({"chi2p", "1e-10", "3510", "--p-dec", "10"});
    EXPECT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_EQ(tiny.out, "1\n");
}

}  // namespace

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// Strongly associated tables with n from 60 to 5000 and their exact p-values
// (every table with the margins summed at 60 digits in mpmath by
// tools/exact_p/fisher_large_reference.py --sweep): with the exact results
// asked for, every command gives its report, and every p agrees with the
// reference as rounded to 10 decimals (a p below that, unrounded, to 1e-9 of itself).
struct SweepTable {
    std::string a, b, c, d;
    long double p2, p1, prob, midP;  // some lie below the range of a double
};

std::vector<SweepTable> sweepTables() {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "fisher_strong_sweep.tsv");
    std::vector<SweepTable> tables;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        SweepTable t;
        fields >> t.a >> t.b >> t.c >> t.d >> t.p2 >> t.p1 >> t.prob >> t.midP;
        tables.push_back(t);
    }
    return tables;
}

// The number of a member of one JSON line, read from its text in extended
// precision (a JSON reader's double would make 1e-432 a 0).
long double member(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stold(json.substr(at + key.size() + 3));
}

void expectP(long double shown, long double reference, const std::string& what) {
    if (reference >= 0.5e-10L)
        EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(reference), 0.5e-10 * (1 + 1e-9)) << what;
    else
        EXPECT_NEAR(static_cast<double>(shown / reference), 1.0, 1e-9) << what;
}

TEST(FisherCli, StronglyAssociatedTablesUpTo5000AgainstExactReferences) {
    const std::vector<SweepTable> tables = sweepTables();
    ASSERT_EQ(tables.size(), 65u);
    std::string batchInput;
    for (const SweepTable& t : tables) {
        const std::string name = t.a + " " + t.b + " " + t.c + " " + t.d;
        batchInput += name + "\n";
        const CliResult r = runCli({"fisher", t.a, t.b, t.c, t.d, "--exact-p", "--json", "--p-dec", "10"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
        expectP(member(r.out, "p_two_sided"), t.p2, name + " two-sided");
        expectP(member(r.out, "p_one_sided"), t.p1, name + " one-sided");
        expectP(member(r.out, "fisher_p_probability_rule"), t.prob, name + " probability rule");
        expectP(member(r.out, "fisher_mid_p"), t.midP, name + " mid-P");
        const CliResult four = runCli({"fourfold", t.a, t.b, t.c, t.d, "--exact-p", "--json", "--p-dec", "10"});
        ASSERT_EQ(four.status, 0) << name << ": " << four.err;
        expectP(member(four.out, "fisher_p_two_sided"), t.p2, name + " four-fold");
    }
    // The batch runs through every line, the exact columns included.
    const CliResult batch = runCli({"batch", "fisher", "--exact-p", "--json", "--p-dec", "10"}, batchInput);
    ASSERT_EQ(batch.status, 0) << batch.err;
    std::istringstream lines(batch.out);
    std::size_t k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        ASSERT_LT(k, tables.size());
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        expectP(member(line, "p_two_sided"), tables[k].p2, "batch line " + std::to_string(k + 1));
        expectP(member(line, "mid_p"), tables[k].midP, "batch mid-P line " + std::to_string(k + 1));
    }
    EXPECT_EQ(k, tables.size());
}

}  // namespace
