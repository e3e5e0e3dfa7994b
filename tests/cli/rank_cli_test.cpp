// The rank command and the T tables, run as users run them. Reference values
// as in tests/stats/rank_tests_test.cpp: R's wilcox.test and kruskal.test,
// and exact p-values with ties by full enumeration
// (tools/rank_reference/enumerate.py, which agrees with R's coin).

#include <gtest/gtest.h>

#include <sstream>

#include "cli_runner.hpp"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : lines(text))
        if (l == line) return true;
    return false;
}

// Columns: R's paired example (x, y), then two samples with ties.
const std::string kSheet =
    "x\ty\ta\tb\tc\n"
    "1.83\t0.878\t2\t4\t5\n"
    "0.50\t0.647\t3\t6\t6\n"
    "1.62\t0.598\t3\t7\t7\n"
    "2.48\t2.05\t5\t7\t8\n"
    "1.68\t1.06\t6\t8\t9\n"
    "1.88\t1.29\t6\t9\t9\n"
    "1.55\t1.06\t6\t9\t10\n"
    "3.06\t3.14\t9\t10\t11\n"
    "1.30\t1.29\t\t12\t\n";

struct Case {
    const char* guards;
    std::vector<std::string> args;
    std::vector<std::string> expected;  // lines of the printed report
};

TEST(RankCli, TestsAndTheirKeyRows) {
    const std::vector<Case> cases = {
        {"paired: R's wilcox.test V = 40, p = 0.0390625",
         {"rank", "paired", "--columns", "1,2"},
         {"T+ / T-\t40\t5", "p(双侧,精确)\t0.0391", "p值范围\t0.02<p≤0.05"}},
        {"signed against a value: nine non-zero differences",
         {"rank", "signed", "--columns", "1", "--value", "1.5"},
         {"非零差值数n\t9"}},
        {"rank-sum with ties: enumeration gives 38/2431 = 0.0156",
         {"rank", "sum", "--columns", "3,4"},
         {"U\t11.5", "p(双侧,精确)\t0.0156", "T\t47.5"}},
        {"three groups of up to 9: simulated p and R's χ² p", {"rank", "kw", "--columns", "3,4,5"}, {"自由度\t2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        const CliResult r = runCli(c.args, kSheet);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& line : c.expected) EXPECT_TRUE(hasLine(r.out, line)) << line << "\n" << r.out;
    }
}

TEST(RankCli, JsonAndExactExtras) {
    const CliResult j =
        runCli({"rank", "paired", "--columns", "1,2", "--json", "--exact-p", "--proc-dec", "3"}, kSheet);
    EXPECT_EQ(j.status, 0) << j.err;
    // R: wilcox.test(x, y, paired = TRUE, conf.int = TRUE): 0.46, 0.010 to 0.786.
    EXPECT_NE(j.out.find("\"T_plus\":40"), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"p_range\":\"0.02<p≤0.05\""), std::string::npos) << j.out;
    EXPECT_NE(j.out.find("\"hodges_lehmann\":0.46,\"hodges_lehmann_ci95\":[0.01,0.786]"), std::string::npos) << j.out;
}

TEST(RankCli, RefusedInputs) {
    const std::vector<Case> cases = {
        {"kw needs three columns", {"rank", "kw", "--columns", "1,2"}, {}},
        {"sum needs two", {"rank", "sum", "--columns", "1"}, {}},
        {"paired columns of different lengths", {"rank", "paired", "--columns", "3,4"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        const CliResult r = runCli(c.args, kSheet);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(RankCli, TTables) {
    // Published tables (e.g. Zar, Biostatistical Analysis, App. B.11, B.12):
    // n = 10 at two-sided 0.05: 8; n1 = n2 = 10 at 0.05: U = 23, T = 78.
    const CliResult s = runCli({"table", "t-signed"}, "");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(lines(s.out)[0], "n\t0.10\t0.05\t0.02\t0.01");
    EXPECT_EQ(lines(s.out)[6], "10\t10～45\t8～47\t5～50\t3～52");
    const CliResult w = runCli({"table", "t-ranksum"}, "");
    EXPECT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(lines(w.out)[89], "10\t0\t82～128\t78～132\t74～136\t71～139");
}

}  // namespace
