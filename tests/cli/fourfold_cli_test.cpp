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
    EXPECT_EQ(runCli({"fisher", "600", "400", "10", "6"}).out, "Fisher‘s不适合样本量大的计算\n");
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
