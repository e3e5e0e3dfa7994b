/*
 * Runs the built program through runCli and checks what its user gets: standard output, the
 * message on standard error and the exit status. Tables come from standard input, a file or the
 * arguments. Whole reports are compared where the layout matters; elsewhere has() looks for a
 * piece of the text. In these cases status 2 goes with options and numbers that cannot be read,
 * and status 1 with tables that cannot be calculated or a file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli_runner.hpp"

namespace {

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

TEST(RxcCli, GridAndReport) {
    const CliResult r = runCli({"rxc", "--grid"}, "10\t20\r\n30\t40\r\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Chi-square is (10·40 - 20·30)² · 100 / (30 · 70 · 40 · 60) = 0.794, without correction.
    EXPECT_EQ(r.out,
              "\t变量1\t变量2\t合计\n1\t10\t20\t30\n2\t30\t40\t70\n合计\t40\t60\t100\n\n"
              "\t卡方检验\n自由度\t1\n卡方\t0.794\np(双侧)\t0.3729\np值范围\tp>0.05\n");

    const CliResult rates = runCli({"rxc", "--format", "rates", "--grid"}, "50 20\n40 35\n");
    EXPECT_EQ(rates.status, 0) << rates.err;
    // Rates are turned into counts: 20 % of 50 is 10 with and 40 without the event, 35 % of 40 is
    // 14 and 26. The total row leaves the % column empty. The cut at the blank line takes the grid
    // without the report.
    EXPECT_EQ(rates.out.substr(0, rates.out.find("\n\n")),
              "\t样本数\t%\t发生数\t未发生数\n1\t50\t20\t10\t40\n2\t40\t35\t14\t26\n合计\t90\t\t24\t66");
    EXPECT_TRUE(has(rates.out, "卡方\t2.557\n")) << rates.out;

    // The same table given as counts, 10 of 50 and 14 of 40, so the same 2.557 appears, here
    // rounded to one decimal.
    const CliResult counts = runCli({"rxc", "--format", "counts", "--test-dec", "1"}, "50\t10\n40\t14\n");
    EXPECT_TRUE(has(counts.out, "卡方\t2.6\n")) << counts.out;
}

TEST(RxcCli, TableFilesAreReadLikeAPasteIntoTheGrid) {
    struct Case {
        std::string input;
        const char* gridRows;  // the data rows of the completed grid
        const char* guards;
    } cases[] = {
        {"10\t\t20\n30\t5\t40\n", "1\t10\t0\t20\t30\n2\t30\t5\t40\t75\n",
         "an empty TAB field keeps its column (and reads as 0)"},
        {"\xEF\xBB\xBF"
         "10\t20\r\n30\t40\r\n",
         "1\t10\t20\t30\n2\t30\t40\t70\n", "a byte-order mark is dropped"},
        {"10\t20\t\n\t\t\n30\t40\t\n", "1\t10\t20\t30\n2\t30\t40\t70\n",
         "trailing TABs add no column, a line of TABs no row"},
        {"10 20\n\n30  40\n", "1\t10\t20\t30\n2\t30\t40\t70\n", "without TABs, runs of blanks separate"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli({"rxc", "--grid"}, c.input);
        EXPECT_EQ(r.status, 0) << c.guards << r.err;
        const std::size_t firstRow = r.out.find('\n') + 1;
        // The header row contains 合计 too, as the name of its last column, so the search for the
        // total row must start after the first LF.
        EXPECT_EQ(r.out.substr(firstRow, r.out.find("合计", firstRow) - firstRow), c.gridRows) << c.guards;
    }
}

TEST(ContingencyCli, ErrorsGoToStderrWithStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* message;
    } cases[] = {
        {{"rxc"}, "0 0\n0 0\n", 1, "第1行的合计为0，请删去该行后再计算。"},
        {{"rxc", "--format", "counts"}, "50 10\n40 41\n", 1, "第2行发生数大于样本数"},
        {{"rxc", "--format", "counts"}, "50 10 3\n40 41\n", 1, "每行应有两个数值"},
        {{"rxc", "--format", "odd"}, "1 2\n3 4\n", 2, ""},
        {{"rxc", "--format", "2"},
         "1 2\n3 4\n",
         2,
         "2 not in {table,counts,rates}"},  // names only, not the enum's numbers
        {{"batch", "1"}, "1 2 3 4\n", 2, "1 not in {chisq,mcnemar,fisher}"},
        {{"rxc"}, "\n\n", 1, "表格中没有数据。"},
        {{"rxr"}, "1 2 3\n4 5 6\n", 1, "R×R列联表的行数和列数应相等。"},
        {{"paired", "10", "0", "0", "10"}, "", 1, "b+c=0，即没有结果不一致的对子，无法进行配对卡方检验。"},
        {{"paired", "30", "-13", "4", "53"}, "", 1, "第1行第2列（b）的数值不能为负数。"},
        {{"rxc"}, "10\t20\n-5\t40\n", 1, "第2行第1列的数值不能为负数。"},
        {{"rxc", "--format", "rates"}, "50\t20\n40\t-35\n", 1, "第2行第2列（%）的数值不能为负数。"},
        {{"rxr"}, "30\t-13\n4\t53\n", 1, "第1行第2列的数值不能为负数。"},
        {{"paired", "10", "x", "0", "10"}, "", 2, "“x”不是有效的数值。"},
        {{"rxc", "/nonexistent/table.txt"}, "", 1, "无法打开文件"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.message;
        // A fault must be found before a part of the grid or report is printed.
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
    }
}

TEST(PairedCli, Report) {
    const CliResult r = runCli({"paired", "30", "13", "4", "53"});
    EXPECT_EQ(r.status, 0);
    // With b = 13 and c = 4 the odds ratio is 13 / 4 = 3.25, and its limits are exp(ln 3.25 ± 1.96
    // · √(1/13 + 1/4)), that is 1.06 and 9.967. The note appears because b + c is 17.
    EXPECT_TRUE(has(r.out, "\t(b+c)<40，*建议取校正值\nKappa\t0.644\nOR (OR=b/c)\t3.25\nOR 95% CI\t1.06-9.967\n"))
        << r.out;
}

TEST(RxrCli, GridAndReport) {
    const CliResult r = runCli({"rxr", "--grid"}, "30 13\n4 53\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // For two categories the statistic is McNemar's without correction, (13 - 4)² / 17 = 4.765.
    // Kappa equals the one the paired command gives for this table.
    EXPECT_EQ(r.out,
              "\t变量1\t变量2\t合计\n变量1\t30\t13\t43\n变量2\t4\t53\t57\n合计\t34\t66\t100\n\n"
              "\t卡方检验\n自由度\t1\n卡方\t4.765\np(双侧)\t0.029\np值范围\t0.01<p<0.05\nKappa\t0.644\n");
}

TEST(BatchCli, OneLinePerTable) {
    const CliResult r = runCli({"batch", "chisq"}, "# a b c d\n20 5 5 10\n\n30,5,3,2\n300\t208\t250\t257\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // In the second table the smallest expected count is 5 · 7 / 40 = 0.875. Below 1 there is no
    // chi-square: T<1 takes its place, p and its range stay empty, and Fisher's p is still given.
    EXPECT_EQ(r.out,
              "a\tb\tc\td\t卡方值\tp值\tp值范围\tFisher\n"
              "20\t5\t5\t10\t8.711\t0.0032\tp<0.01\t0.0062\n"
              "30\t5\t3\t2\tT<1\t\t\t0.204\n"
              "300\t208\t250\t257\t9.708\t0.0018\tp<0.01\t0.002\n");  // Fisher at n = 1015: 0.0020197 (mpmath)

    const auto file = std::filesystem::temp_directory_path() / "tallymere-batch-cli-test.txt";
    {
        // The inner block closes the file, so its text is written out before the program opens it.
        std::ofstream out(file);
        out << "1 9 11 3\n";
    }
    const CliResult fromFile = runCli({"batch", "fisher", file.string(), "--p-dec", "3"});
    std::filesystem::remove(file);
    EXPECT_EQ(fromFile.out,
              "a\tb\tc\td\t双侧p值\t双侧p值范围\t单侧p值\t单侧p值范围\n1\t9\t11\t3\t0.003\tp<0.01\t0.001\tp<0.01\n");
}

TEST(BatchCli, BadLineStopsTheRunAfterTheLinesBefore) {
    struct Case {
        std::string rule, input;
        // The status tells the two faults apart: 1 when the calculation fails, 2 when the line
        // cannot be read as a table. The lines before it are kept in both cases.
        int status;
        const char* message;
    } cases[] = {
        {"mcnemar", "30 13 4 53\n1 1e3000 0 1\n1 2 3 4\n", 1, "第2行“1 1e3000 0 1”：浮点运算错误"},
        {"chisq", "30 13 4 53\n# note\n1 2 3\n", 2, "第3行“1 2 3”："},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli({"batch", c.rule}, c.input);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;  // the header and line 1
        EXPECT_TRUE(has(r.out, "\n30\t13\t4\t53\t")) << r.out;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
    }
}

// b + c = 0 is a valid table without a McNemar statistic: empty fields (JSON
// null) and the run goes on with status 0 (it stopped with status 1).
TEST(BatchCli, McNemarWithoutDiscordantPairsGoesOn) {
    const std::string input = "30 13 4 53\n10 0 0 10\n1 2 3 4\n";
    const CliResult r = runCli({"batch", "mcnemar"}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    // The header and three results: the table after the one without a statistic is still
    // calculated.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    EXPECT_TRUE(has(r.out, "\n10\t0\t0\t10\t\t\t\t1\n")) << r.out;
    const CliResult json = runCli({"batch", "mcnemar", "--json"}, input);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(has(json.out, "\"d\":10,\"chi2\":null,\"corrected\":false,\"p\":null,\"p_range\":null,\"kappa\":1}"))
        << json.out;
}

TEST(BatchCli, JobsChangeNothingButTheSpeed) {
    // More lines than one chunk of a thread, blank and comment lines among
    // them, and a bad line late in the input.
    std::string lines;
    for (int k = 1; k <= 10000; ++k) {
        if (k % 97 == 0)
            lines += "# group " + std::to_string(k);
        else if (k % 89 == 0)
            lines += "\r";
        else
            lines += std::to_string(k % 23 + 1) + " " + std::to_string(k % 7) + "," + std::to_string(k % 11 + 3) +
                     "\t" + std::to_string(k % 31 + 2);
        lines += '\n';
    }
    struct Case {
        std::string rule, input;
        int status;
        const char* guards;
    } cases[] = {
        {"chisq", lines, 0, "every line"},
        {"mcnemar", lines + "1 1e3000 0 1\n" + lines, 1, "a fault of the rule after 10,000 lines"},
        {"fisher", lines + "1 2 3 x\n" + lines, 2, "a bad number after 10,000 lines"},
    };
    for (const Case& c : cases) {
        const CliResult one = runCli({"batch", c.rule, "--jobs", "1"}, c.input);
        EXPECT_EQ(one.status, c.status) << c.guards << one.err;
        // The loop gives 103 comment lines, 111 blank ones and 9,786 tables. With the header that
        // makes 9,787 output lines before the fault, so a run that dropped the results ahead of an
        // error would fail here.
        EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 9000) << c.guards;
        for (const char* jobs : {"2", "3"}) {
            const CliResult several = runCli({"batch", c.rule, "--jobs", jobs}, c.input);
            EXPECT_EQ(several.status, one.status) << c.guards;
            EXPECT_EQ(several.err, one.err) << c.guards;
            // EXPECT_TRUE on a comparison, since EXPECT_EQ would print both outputs, thousands of
            // lines, when they differ.
            EXPECT_TRUE(several.out == one.out) << c.guards << ", jobs " << jobs;
        }
    }
    // The whole of standard error is compared: the message and one LF, with nothing before or
    // after.
    EXPECT_EQ(runCli({"batch", "fisher", "--jobs", "1"}, "1 2 3 x\n").err, "第1行“1 2 3 x”：“x”不是有效的数值。\n");

    const CliResult none = runCli({"batch", "fisher", "--jobs", "0"}, "1 9 11 3\n");
    EXPECT_EQ(none.status, 2);
    // The number of jobs is refused before the run starts, so not even the header is written.
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(has(none.err, "--jobs: Value 0 not in range 1 to")) << none.err;
}

}  // namespace
