#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "cli_runner.hpp"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

const std::string kTwoColumns = "\t\n1\t2\n2\t4\n3\t6\n4\t8\n5\t10\n";

TEST(TtestCli, IndependentSamples) {
    const CliResult r = runCli({"ttest", "independent"}, kTwoColumns);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t样本C1\t样本C2\n样本量\t5\t5\n最小值\t1\t2\n最大值\t5\t10\n平均值\t3\t6\n标准差\t1.58\t3.16\n"
              "\tt检验\n自由度\t8\nt\t-1.897\np值范围(双侧)\tp>0.05\n"
              "\tt'检验(Satterthwaite近似法)\n自由度\t6\nt'\t-1.897\np值范围(双侧)\tp>0.05\n");
}

TEST(TtestCli, ColumnsValueNamesAndLineEnds) {
    // Variable names from the first line, CR LF line ends, columns chosen.
    const std::string sheet = "身高\t\t体重\r\n9\tx\t1\r\n8\tx\t2\r\n7\tx\t3\r\n6\tx\t4\r\n5\tx\t5\r\n";
    const CliResult one = runCli({"ttest", "one", "--columns", "3", "--value", "2"}, sheet);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(lines(one.out)[0], "\t体重");
    EXPECT_EQ(lines(one.out).back(), "p值范围(双侧)\tp>0.05");

    const CliResult paired = runCli({"ttest", "paired", "--columns", "3,1", "--html"}, sheet);
    EXPECT_EQ(paired.status, 0) << paired.err;
    EXPECT_NE(paired.out.find("体重</td><td width=\"105\">身高</td></tr>"), std::string::npos) << paired.out;
    EXPECT_NE(paired.out.find("<td colspan=\"2\">-2.828</td>"), std::string::npos) << paired.out;
}

TEST(TtestCli, SheetLinesWithoutTabsSpreadOverColumns) {
    // A text file with blanks between the columns reads as the same sheet as
    // its tab-separated form, byte-order mark and quoted name included.
    const std::string tabs = "体重\t\"b c\"\n1\t2\n2\t4\n3\t6\n4\t8\n5\t10\n";
    const std::string blanks = "\xEF\xBB\xBF体重  \"b c\"\n1 2\n2  4\n3 6\n4 8\n5 10\n";
    const CliResult a = runCli({"ttest", "independent"}, tabs);
    const CliResult b = runCli({"ttest", "independent"}, blanks);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(lines(a.out)[0], "\t体重\tb c");
    EXPECT_EQ(b.out, a.out);
}

TEST(FtestCli, ReadsAFile) {
    const auto path =
        std::filesystem::temp_directory_path() / ("tallymere-ftest-" + std::to_string(::getpid()) + ".tsv");
    {
        std::ofstream out(path, std::ios::binary);
        out << kTwoColumns;
    }
    const CliResult r = runCli({"ftest", path.string(), "--columns", "2,1"});
    std::filesystem::remove(path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\t样本C2\t样本C1\n样本量\t5\t5\n最小值\t2\t1\n最大值\t10\t5\n平均值\t6\t3\n自由度\t4\t4\n"
              "方差\t10\t2.5\n标准差\t3.16\t1.58\n\tF检验(方差比检验)\nF\t4\np值范围(单侧)\tp>0.05\n");
}

TEST(SampleCli, ErrorsGoToStderrWithStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* message;
    } cases[] = {
        {{"ttest", "one"}, kTwoColumns, 1, "请输入检验值"},
        {{"ttest", "one", "--value", "x"}, kTwoColumns, 1, "请输入有效检验值"},
        {{"ttest", "paired"}, "\t\n1\t1\n2\t2\n", 1, "两列不能完全相同。"},
        {{"ftest"}, "\t\n1\t3\n2\t3\n", 1, "方差=0,不能计算F检验。"},
        {{"ftest", "--columns", "1,3"}, kTwoColumns, 1, "C3列没有数值，每列至少需要2个数值才能计算标准差。"},
        {{"ttest", "independent"}, "\t\n1\t2\n", 1, "C1列只有1个数值，每列至少需要2个数值才能计算标准差。"},
        // Text is never counted as 0, and a file that is not text is refused (a
        // zip's bytes gave a report of 27 and 7 "values").
        {{"ttest", "independent"}, "\t\n1\t2\n5O\t4\n3\t6\n", 2, "C1第2行“5O”不是有效的数值。"},
        {{"ftest", "--columns", "3,2"}, "a\tb\tc\n1\t2\t3\n4\t5\tx\n", 2, "C3第2行“x”不是有效的数值。"},
        {{"ttest", "independent"},
         std::string("PK\x03\x04\x14\0\x06\0\n\xb5\0\x8e\t\x01\x02\n", 16),
         2,
         "含有控制字符（如\\x00），不是文本"},
        {{"ttest", "one", "--value", "1"}, "\n1\n2\n\n4\n5\n", 1, "C1第3行是空的，但下面还有数据（C1第4行）。"},
        {{"ttest", "independent", "--columns", "1"}, kTwoColumns, 2, "1,2"},
        {{"ttest", "independent", "--columns", "1,b"}, kTwoColumns, 2, "“b”不是有效的整数。"},
        {{"ftest", "--columns", "0,1"}, kTwoColumns, 1, "第0列"},
        {{"ftest", "/nonexistent/sheet.tsv"}, "", 1, "无法读取文件"},
        {{"ttest", "two"}, kTwoColumns, 2, ""},
        {{"table", "f10"}, "", 2, ""},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The sheet is read in one pass, column by column as it comes, yet its
// messages are those of the whole sheet read first: the input's own errors
// before any cell's, and the first column's problem before the second's.
TEST(SampleCli, ProblemsReportInTheSheetsOrder) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {{"ftest"}, "a\tb\n1\tx\n2\t3\ny\t4\n", 2, "C1第3行“y”不是有效的数值。\n"},
        {{"ftest"},
         "a\tb\nx\t1\n2\t2\n\x01\n",
         2,
         "第4行“\\x01”：含有控制字符（如\\x00），不是文本；请检查输入的是否为文本文件。\n"},
        // A line without the field is an empty cell.
        {{"ttest", "paired"},
         "a\tb\n1\t2\n3\n4\t5\n",
         1,
         "C2第2行是空的，但下面还有数据（C2第3行）。一列的数值应从第1行起连续填写，请删去空行或填上数值。\n"},
        {{"ftest", "--columns", "2,9"},
         "a\tb\n1\t2\n3\n4\t5\n",
         1,
         "C2第2行是空的，但下面还有数据（C2第3行）。一列的数值应从第1行起连续填写，请删去空行或填上数值。\n"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
        EXPECT_EQ(r.out, "");
    }
    // A column chosen twice is the same sample twice.
    const std::vector<std::string> same = lines(runCli({"ftest", "--columns", "2,2"}, kTwoColumns).out);
    ASSERT_FALSE(same.empty());
    EXPECT_EQ(same[0], "\t样本C2\t样本C2");
    EXPECT_EQ(same[same.size() - 2], "F\t1");
}

TEST(TableCli, PrintsEveryCellAsStored) {
    const std::vector<std::string> f05 = lines(runCli({"table", "f05"}).out);
    ASSERT_EQ(f05.size(), 51u);
    EXPECT_EQ(f05[1].rfind("1\t161\t200\t216\t", 0), 0u) << f05[1];
    EXPECT_EQ(f05[0].rfind("f小\\f大\t1\t2\t", 0), 0u) << f05[0];

    const std::vector<std::string> t = lines(runCli({"table", "t"}).out);
    ASSERT_EQ(t.size(), 53u);
    EXPECT_EQ(t[0], "n＇P(2)\t0.5\t0.2\t0.1\t0.05\t0.02\t0.01\t0.005\t0.002");
    EXPECT_EQ(t[1], "   P(1)\t0.25\t0.1\t0.05\t0.025\t0.01\t0.005\t0.0025\t0.001");
    EXPECT_EQ(t[52], std::string(8, '\t')) << "the empty last row";

    const std::vector<std::string> chi = lines(runCli({"table", "chi2"}).out);
    ASSERT_EQ(chi.size(), 39u);
    EXPECT_EQ(chi[1], "1\t……\t……\t……\t……\t0.02 \t0.10 \t0.45 \t1.32 \t2.71 \t3.84 \t5.02 \t6.63 \t7.88 ");

    EXPECT_EQ(lines(runCli({"table", "f01"}).out)[1].rfind("1\t4052\t5000\t", 0), 0u);
    const std::vector<std::string> lookup = lines(runCli({"table", "t-lookup"}).out);
    ASSERT_EQ(lookup.size(), 601u);
    EXPECT_EQ(lookup[600], "600\t1.647\t1.964\t2.584");
}

}  // namespace

// The sheet files of the desktop program: .csv (here in GBK, as Excel saves
// it on Chinese Windows) and .xlsx read by suffix, columns named by variable
// name; the result is that of the same data as tab-separated text.
TEST(SheetFilesCli, CsvAndXlsxReadLikeTheSheet) {
    const auto dir = std::filesystem::temp_directory_path() / ("tallymere-cli-sheet-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string tsvText = "a\t身高\t体重\n0\t1\t2\n0\t2\t4\n0\t3\t6\n0\t4\t8\n0\t5\t10\n";
    const CliResult expected = runCli({"ttest", "paired", "--columns", "2,3"}, tsvText);
    ASSERT_EQ(expected.status, 0) << expected.err;

    // "身高" and "体重" in GBK, from Python's codec.
    std::ofstream(dir / "gbk.csv", std::ios::binary)
        << "a,\xc9\xed\xb8\xdf,\xcc\xe5\xd6\xd8\r\n0,1,2\r\n0,2,4\r\n0,3,6\r\n0,4,8\r\n0,5,10\r\n";
    const CliResult csv = runCli({"ttest", "paired", (dir / "gbk.csv").string(), "--columns", "身高,体重"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, expected.out);

    const std::string script =
        "import openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\n"
        "ws.append(['a', '身高', '体重'])\n"
        "for i in range(1, 6): ws.append([0, i, 2 * i])\n"
        "wb.save(r'" +
        (dir / "data.xlsx").string() + "')\n";
    std::ofstream(dir / "make.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "make.py").string() + "'").c_str()), 0);
    const CliResult xlsx = runCli({"ttest", "paired", (dir / "data.xlsx").string(), "--columns", "2,体重"});
    EXPECT_EQ(xlsx.status, 0) << xlsx.err;
    EXPECT_EQ(xlsx.out, expected.out);

    const CliResult unknown = runCli({"ftest", (dir / "data.xlsx").string(), "--columns", "身高,年龄"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("变量名行中没有“年龄”"), std::string::npos) << unknown.err;
    std::ofstream(dir / "fake.xlsx") << "not a zip";
    const CliResult fake = runCli({"ftest", (dir / "fake.xlsx").string()});
    EXPECT_EQ(fake.status, 1);
    EXPECT_NE(fake.err.find("不是有效的Excel工作簿"), std::string::npos) << fake.err;
    std::filesystem::remove_all(dir);
}

// A .csv file is read in one pass as the data sheet reads it (RFC 4180
// quoting, the separator of its first line, its encoding), and text saved
// as UTF-16 with a byte-order mark (Excel's "Unicode text") is read as the
// window reads it. Each file holds the data of `tsv` below; the reference is
// that text, the UTF-16 bytes are made by the system's iconv, and the GBK
// bytes of "身高" and "体重" come from Python's codec.
TEST(SheetFilesCli, CsvInOnePassAndUtf16TextReadLikeTheSheet) {
    const auto dir = std::filesystem::temp_directory_path() / ("tallymere-cli-onepass-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // 120 rows whose first column holds 900 characters: the file runs past
    // the reader's first block of 64 KB before its last rows.
    std::string tsv = "a\t身高\t体重\n", csvRows;
    for (int i = 1; i <= 120; ++i) {
        const std::string h = std::to_string(150 + i % 37), w = std::to_string(40 + (i * 7) % 29) + ".5";
        tsv += "x\t" + h + "\t" + w + "\n";
        csvRows += "\"" + std::string(900, 'y') + "\",\"" + h + "\"," + w + "\r\n";
    }
    const CliResult expected = runCli({"ttest", "paired", "--columns", "2,3"}, tsv);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::string gbkNames = "a,\xc9\xed\xb8\xdf,\xcc\xe5\xd6\xd8\r\n";
    struct Case {
        std::string file;
        const char* guards;
    } cases[] = {
        {write("quoted.csv", "\xEF\xBB\xBF\"a\"\"\n,;\",\"身高\",体重\r\n" + csvRows),
         "BOM, quotes, a line break in a name"},
        {write("semicolons.csv", "a;身高;体重\n\"1,5\";150;40\n"), "semicolons (checked below)"},
        {write("gbk-late.csv", "a,h,w\r\n" + csvRows + "\xc9\xed,,\r\n"), "GBK bytes after the first block"},
        {write("gbk.csv", gbkNames + csvRows), "GBK names"},
    };
    for (const Case& c : cases) {
        if (std::string(c.guards).starts_with("semicolons")) continue;
        const bool byName = std::string(c.guards) != "GBK bytes after the first block";
        const CliResult r = runCli({"ttest", "paired", c.file, "--columns", byName ? "身高,体重" : "2,3"});
        EXPECT_EQ(r.status, 0) << c.guards << ": " << r.err;
        if (byName) {
            EXPECT_EQ(r.out, expected.out) << c.guards;
        } else {
            EXPECT_EQ(r.out.substr(r.out.find('\n')), expected.out.substr(expected.out.find('\n'))) << c.guards;
        }
    }
    // The semicolon file has one row: a field in quotes keeps its separator.
    const CliResult semicolons = runCli({"ttest", "one", cases[1].file, "--columns", "a", "--value", "1"});
    EXPECT_NE(semicolons.err.find("“1,5”"), std::string::npos) << semicolons.err;

    // UTF-16 text with a byte-order mark, as a file, as standard input from
    // a file and through a pipe.
    const std::string utf8 = write("utf8.txt", tsv);
    for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
        const std::string bom = std::string(encoding) == "UTF-16LE" ? "\\377\\376" : "\\376\\377";
        const std::string name = (dir / (std::string(encoding) + ".txt")).string();
        const std::string make = "{ printf '" + bom + "'; iconv -f UTF-8 -t " + encoding + " '" + utf8 + "'; }";
        ASSERT_EQ(std::system((make + " >'" + name + "'").c_str()), 0);
        std::ifstream in(name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const CliResult file = runCli({"ttest", "paired", name, "--columns", "2,3"});
        EXPECT_EQ(file.status, 0) << encoding << ": " << file.err;
        EXPECT_EQ(file.out, expected.out) << encoding;
        EXPECT_EQ(runCli({"ttest", "paired", "--columns", "2,3"}, bytes).out, expected.out) << encoding;
        EXPECT_EQ(runCli({"ttest", "paired", "--columns", "2,3"}, make, CliStreams::PipedFlood).out, expected.out)
            << encoding << " through a pipe";
    }

    // Bytes that are neither UTF-8 nor GB18030 are refused, naming the file.
    const std::string bad = write("bad.csv", "a,b\r\n1,2\r\n\x81\x20,3\r\n");
    const CliResult refused = runCli({"ttest", "paired", bad});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("无法读取文件“" + bad + "”：", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("GB18030"), std::string::npos) << refused.err;
    std::filesystem::remove_all(dir);
}
namespace {

// The lines of a t test report from its "t检验" title on.
std::string fromTitle(const std::string& out) { return out.substr(out.find("\tt检验")); }

// `ttest summary` is the sheet's t test on data with the typed statistics:
// {0, 2, 4} has mean 2 and SD 2, {1, 5, 9} mean 5 and SD 4.
TEST(TtestCli, SummaryStatisticsGiveTheSheetsTest) {
    const std::string sheet = "a\tb\n0\t1\n2\t5\n4\t9\n";
    for (const std::string exact : {"", "--exact-p"}) {
        std::vector<std::string> one = {"ttest", "summary", "--mean", "2", "--sd", "2", "--n", "3", "--value", "1"};
        std::vector<std::string> oneSheet = {"ttest", "one", "--columns", "1", "--value", "1"};
        std::vector<std::string> two = {"ttest", "summary", "--mean", "2",     "--sd", "2",    "--n",
                                        "3",     "--mean2", "5",      "--sd2", "4",    "--n2", "3"};
        std::vector<std::string> twoSheet = {"ttest", "independent"};
        if (!exact.empty())
            for (auto* args : {&one, &oneSheet, &two, &twoSheet}) args->push_back(exact);
        const CliResult s1 = runCli(one), d1 = runCli(oneSheet, sheet), s2 = runCli(two), d2 = runCli(twoSheet, sheet);
        ASSERT_EQ(s1.status, 0) << s1.err;
        ASSERT_EQ(s2.status, 0) << s2.err;
        EXPECT_EQ(fromTitle(s1.out), fromTitle(d1.out)) << exact;
        EXPECT_EQ(fromTitle(s2.out), fromTitle(d2.out)) << exact;
        EXPECT_EQ(s2.out.substr(0, s2.out.find("\tt检验")),
                  "\t样本1\t样本2\n样本量\t3\t3\n平均值\t2\t5\n标准差\t2\t4\n");
    }
    const CliResult json =
        runCli({"ttest", "summary", "--mean", "2", "--sd", "2", "--n", "3", "--value", "1", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(
        json.out.find(
            "\"mode\":\"summary\",\"test_value\":1,\"samples\":[{\"name\":\"样本\",\"n\":3,\"mean\":2,\"sd\":2}]"),
        std::string::npos)
        << json.out;
    const CliResult missing = runCli({"ttest", "summary", "--mean", "2", "--n", "3", "--value", "1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "请输入标准差。\n");
}

// Above the t table's last df (600) the test still reports: p from the t
// distribution (two samples with the same values, t = 0: p = 1), the range from that p.
TEST(TtestCli, DegreesOfFreedomBeyondTheTable) {
    std::string sheet = "x\ty\n";
    for (int i = 0; i < 700; ++i) sheet += std::to_string(i % 5) + "\t" + std::to_string((i + 2) % 5) + "\n";
    const CliResult r = runCli({"ttest", "independent"}, sheet);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("自由度\t1398\nt\t0\np值范围(双侧)\tp>0.05\np值(双侧)\t1\n\tt界值表的自由度到600为止"),
              std::string::npos)
        << r.out;
}

}  // namespace
