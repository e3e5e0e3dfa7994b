// Inputs that cannot be read, outputs that cannot be written, inputs beyond
// the command line's limits, and arguments that look like options: each ends
// with a message and a status, never with a crash or a silent success.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.hpp"

namespace {

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

const std::string kSheet = "\t\n1\t2\n2\t4\n3\t6\n4\t8\n5\t10\n";

TEST(CliInput, ReadErrorsAreReportedForEveryCommand) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string cannotRead = "无法读取文件“" + dir + "”。";
    struct Case {
        std::vector<std::string> args;
        CliStreams streams;
        std::string message;
    } cases[] = {
        {{"rxc", dir}, CliStreams::Captured, cannotRead},  // aborted with an uncaught ios_base::failure
        {{"rxr", dir}, CliStreams::Captured, cannotRead},
        {{"batch", "chisq", dir}, CliStreams::Captured, cannotRead},  // exited 0 with only the header
        {{"ttest", "one", dir, "--value", "1"}, CliStreams::Captured, cannotRead},
        {{"ftest", dir}, CliStreams::Captured, cannotRead},
        {{"rxc"}, CliStreams::ClosedStdin, "无法读取标准输入。"},
        {{"batch", "fisher"}, CliStreams::ClosedStdin, "无法读取标准输入。"},
        {{"ttest", "independent"}, CliStreams::ClosedStdin, "无法读取标准输入。"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args, "", c.streams);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.err, c.message + "\n") << c.args[0];
        if (c.args[0] != "batch") {
            EXPECT_EQ(r.out, "") << c.args[0];
        }
    }
}

TEST(CliOutput, WriteErrorsFailTheCommand) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        CliStreams streams;
    } cases[] = {
        {{"fourfold", "30", "10", "8", "12"}, "", CliStreams::FullStdout},
        {{"fourfold", "30", "10", "8", "12"}, "", CliStreams::ClosedStdout},
        {{"batch", "chisq"}, "12 5 6 17\n1 9 11 3\n", CliStreams::FullStdout},
        {{"batch", "chisq"}, "12 5 6 17\n", CliStreams::ClosedStdout},
        {{"ttest", "paired"}, kSheet + "6\t11\n", CliStreams::FullStdout},
        {{"table", "t-lookup"}, "", CliStreams::FullStdout},
        {{"--help"}, "", CliStreams::FullStdout},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args, c.input, c.streams);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, "无法写入标准输出。\n") << c.args[0];
    }
}

// A reader that has what it wants and closes the pipe (`| head -n 1`) ends
// the program as it ends cat or grep: quietly, by SIGPIPE, which the shell
// reports as 128 + 13; also when it was started with SIGPIPE ignored (which
// gave "无法写入标准输出。" and status 1). Whatever the program does, it
// writes far more than the pipe holds.
TEST(CliOutput, AClosedPipeEndsTheProgramQuietly) {
    std::string tables;
    for (int k = 0; k < 20000; ++k) tables += std::to_string(k % 50) + " 7 9 " + std::to_string(k % 31) + "\n";
    for (const CliStreams streams : {CliStreams::IntoHead, CliStreams::IntoHeadIgnoringSigpipe})
        for (const char* jobs : {"1", "2"}) {
            const CliResult r = runCli({"batch", "fisher", "--jobs", jobs}, tables, streams);
            EXPECT_EQ(r.status, 128 + 13) << "jobs " << jobs;
            EXPECT_EQ(r.err, "") << "jobs " << jobs;
            EXPECT_EQ(r.out, "a\tb\tc\td\t双侧p值\t双侧p值范围\t单侧p值\t单侧p值范围\n") << "jobs " << jobs;
        }
}

// The threads change nothing in what is written: a large mixed input gives
// the same bytes with one job and with two (three chunks of lines), in the
// TAB and the JSON form.
TEST(CliOutput, TwoJobsWriteTheBytesOfOne) {
    std::string tables = "\xEF\xBB\xBF";
    for (int k = 0; k < 12000; ++k) {
        tables += std::to_string(k % 97) + (k % 3 ? " " : ",") + std::to_string(k % 13) + "\t" +
                  std::to_string(k % 41) + " " + std::to_string(k % 7 + 1);
        tables += k % 5 == 0 ? "\r\n" : k % 11 == 0 ? "\r" : "\n";
        if (k % 1000 == 0) tables += "# part " + std::to_string(k) + "\n\n";
    }
    for (const char* rule : {"chisq", "mcnemar", "fisher"})
        for (const bool json : {false, std::string_view(rule) == "fisher"}) {
            std::vector<std::string> one{"batch", rule, "--jobs", "1"}, two{"batch", rule, "--jobs", "2"};
            if (json) {
                one.push_back("--json");
                two.push_back("--json");
            }
            const CliResult a = runCli(one, tables), b = runCli(two, tables);
            EXPECT_EQ(a.status, 0) << rule << " " << a.err;
            EXPECT_GT(a.out.size(), 12000u * 30) << rule;
            EXPECT_TRUE(a.out == b.out) << rule << (json ? " --json" : "");
            EXPECT_EQ(b.status, 0) << rule;
        }
}

TEST(CliInput, ByteOrderMarkIsDroppedByEveryReader) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string expected;  // a line of the output
    } cases[] = {
        // A mark that stayed in the first cell made it non-numeric, read as 0.
        {{"rxc"}, "20\t30\n12\t20\n", "卡方\t0.051\n"},
        {{"rxr"}, "30 13\n4 53\n", "卡方\t4.765\n"},
        {{"batch", "chisq"}, "12 5 6 17\n", "12\t5\t6\t17\t7.821\t0.0052\tp<0.01\t0.0095\n"},  // was refused
        {{"ttest", "one", "--value", "2"}, "体重\n1\n2\n3\n4\n5\n", "\t体重\n"},
        {{"ftest"}, kSheet, "F\t4\n"},
    };
    for (const Case& c : cases) {
        const CliResult plain = runCli(c.args, c.input);
        const CliResult marked = runCli(c.args, bom + c.input);
        EXPECT_EQ(marked.status, 0) << c.args[0] << " " << marked.err;
        EXPECT_TRUE(has(marked.out, c.expected)) << c.args[0] << "\n" << marked.out;
        EXPECT_EQ(marked.out, plain.out) << c.args[0];
    }
}

TEST(CliArguments, MinusAndADigitOrPointIsAValue) {
    // "-.4" was taken for an option: "D is required".
    const CliResult point = runCli({"fisher", "1", "9", "11", "-.4"});
    EXPECT_EQ(point.status, 0) << point.err;
    EXPECT_EQ(point.out, runCli({"fisher", "1", "9", "11", "0"}).out) << "-.4 rounds to 0";
    EXPECT_EQ(runCli({"fisher", "1", "9", "11", "-0.4"}).out, point.out);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"chi2p", "-.5", "1"}, 1, "卡方值不能为负数。"},
        {{"paired", "-.5x", "1", "2", "3"}, 2, "“-.5x”不是有效的数值。"},  // the text as typed
        {{"chi2p", "3", "-.5"}, 2, "“-.5”不是有效的整数。"},
        {{"fourfold", "1", "2", "3", "4", "--test-dec", "-.5"}, 2, "“-.5”不是有效的整数。"},
        {{"paired", "1", "2", "3", "4", "-.5"}, 2, "The following argument was not expected: -.5\n"},
        {{"batch", "-."}, 2, "RULE: -. not in {chisq,mcnemar,fisher}"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_FALSE(has(r.err, "tallymere-value")) << r.err;
    }
}

TEST(CliInput, SizeLimits) {
    // Small files that described huge grids: rows × longest row cells.
    std::string wide(1000, '1');
    for (std::size_t i = 1; i < wide.size(); i += 2) wide[i] = '\t';  // 500 cells
    std::string tall = wide + "\n";
    for (int i = 0; i < 2000; ++i) tall += "1\n";  // 2001 × 500 cells
    const CliResult table = runCli({"rxc"}, tall);
    EXPECT_EQ(table.status, 1);
    EXPECT_EQ(table.err, "表格超过1000000个单元格（行数×最长一行的格数），无法计算。\n");
    EXPECT_EQ(runCli({"rxc"}, wide + "\n" + std::string(1000, '\n') + "1\n").status, 0) << "empty lines are no rows";

    const CliResult sheet = runCli({"ttest", "one", "--value", "1"}, std::string(2'000'001, '\n'));
    EXPECT_EQ(sheet.status, 1);
    EXPECT_EQ(sheet.err, "数据表超过2000000行，无法计算。\n");

    const CliResult big = runCli({"rxr"}, std::string((std::size_t{64} << 20) + 1, '\n'));
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.err, "标准输入超过64 MB，无法计算。\n");
}

// Floods through a pipe, bounded by `head -c`: a line without an end is
// refused after its first few KB, so the program neither reads the rest nor
// needs the memory (150 MB of address space; a 300 MB line took 2 GB), and
// binary input is a bad line, not a run without tables. The rxc and ttest
// readers refuse a control character the same way.
TEST(CliInput, FloodsAndBinaryInputAreBadLines) {
    struct Case {
        std::vector<std::string> args;
        std::string producer;
        std::string errStart;
    } cases[] = {
        {{"batch", "fisher"}, "head -c 300000000 /dev/zero | tr '\\0' 7", "第1行“7777777777"},
        {{"batch", "chisq", "--jobs", "2"},
         "printf '1 2 3 4\\n'; head -c 300000000 /dev/zero | tr '\\0' ' '",
         "第2行“       "},
        {{"batch", "fisher"}, "head -c 10000000 /dev/zero", "第1行“\\x00\\x00\\x00"},
        {{"batch", "mcnemar", "--jobs", "1"}, "printf '1 2 3 4\\n# \\001\\n'", "第2行“# \\x01”"},
        {{"rxc"}, "printf '1\\t2\\n3\\0\\t4\\n'", "第2行“3\\x00\\t4”"},
        {{"ttest", "one", "--value", "1"}, "printf 'a\\n1\\n\\0332\\n'", "第3行“\\x1b2”"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args, c.producer, CliStreams::PipedFlood);
        EXPECT_EQ(r.status, 2) << c.producer << "\n" << r.err;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << c.producer << "\n" << r.err;
        EXPECT_LT(r.err.size(), 400u) << c.producer;
    }
    const CliResult longLine =
        runCli({"batch", "fisher"}, "head -c 300000000 /dev/zero | tr '\\0' 7", CliStreams::PipedFlood);
    EXPECT_TRUE(has(longLine.err, "一行超过4096个字节。")) << longLine.err;
    const CliResult nul = runCli({"batch", "fisher"}, "head -c 100 /dev/zero", CliStreams::PipedFlood);
    EXPECT_TRUE(has(nul.err, "含有控制字符")) << nul.err;
    EXPECT_EQ(nul.out, "a\tb\tc\td\t双侧p值\t双侧p值范围\t单侧p值\t单侧p值范围\n");
}

// AddressSanitizer reports an allocation failure itself, and needs more
// address space than the limit leaves.
#ifndef __SANITIZE_ADDRESS__
TEST(CliInput, RunningOutOfMemoryEndsWithAMessage) {
    // The largest tab-separated sheet accepted is read into its two chosen
    // columns only and fits: it once needed about 420 MB and aborted.
    std::string sheet = "a\tb\n";
    for (int i = 0; i < 1'999'999; ++i) sheet += "1\t2\n";
    const CliResult largest = runCli({"ftest"}, sheet, CliStreams::SmallMemory);
    EXPECT_EQ(largest.status, 1);
    EXPECT_EQ(largest.err, "方差=0,不能计算F检验。\n");

    // A .csv file is read in one pass too, keeping only the chosen columns:
    // a million cells of 60 characters (61 MB, inside every limit of a file)
    // fit, where reading it whole took about 175 MB and did not.
    const auto csv = std::filesystem::temp_directory_path() / ("tallymere-oom-" + std::to_string(::getpid()) + ".csv");
    {
        const std::string cell = "1." + std::string(58, '0');
        std::string row = cell;
        for (int k = 1; k < 100; ++k) row += "," + cell;
        std::ofstream out(csv, std::ios::binary);
        for (int i = 0; i < 10'000; ++i) out << row << '\n';
    }
    const CliResult r = runCli({"ftest", csv.string()}, "", CliStreams::SmallMemory);
    std::filesystem::remove(csv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "方差=0,不能计算F检验。\n");
}
#endif

TEST(CliInput, SheetKeepsOnlyTheChosenColumnsAndTheirNames) {
    // A line of 300 fields: column 250 exists, column 302 does not.
    std::string names, values[3];
    for (int k = 1; k <= 300; ++k) {
        names += (k > 1 ? "\t" : "") + std::string(k == 250 ? "体重" : "n");
        for (int row = 0; row < 3; ++row) values[row] += (k > 1 ? "\t" : "") + std::to_string(k == 250 ? row * row : k);
    }
    const std::string sheet = names + "\n" + values[0] + "\n" + values[1] + "\n" + values[2] + "\n";
    const CliResult far = runCli({"ttest", "one", "--columns", "250", "--value", "1"}, sheet);
    EXPECT_EQ(far.status, 0) << far.err;
    EXPECT_TRUE(has(far.out, "\t体重\n样本量\t3\n最小值\t0\n最大值\t4\n")) << far.out;

    const CliResult pair = runCli({"ftest", "--columns", "250,2"}, sheet);
    EXPECT_EQ(pair.status, 1);
    EXPECT_EQ(pair.err, "方差=0,不能计算F检验。\n") << "column 2 holds 2, 2, 2";

    const CliResult missing = runCli({"ftest", "--columns", "250,302"}, sheet);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "数据表中没有第302列。\n");
    EXPECT_EQ(runCli({"ftest", "--columns", "3,101"}, "1\t2\t3\n").err, "数据表中没有第101列。\n")
        << "a narrow sheet still has the page's 100 columns and no more";
    EXPECT_EQ(runCli({"ftest", "--columns", "3,100"}, "1\t2\t3\n").err,
              "C3列没有数值，每列至少需要2个数值才能计算标准差。\n");
}

}  // namespace
