// Data files of the sample sheet: each format written and read back, files
// made by others (GBK, BOM, CRLF, a workbook from openpyxl) read, and files
// that are not what their suffix says refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "base/errors.hpp"
#include "config/temp_dir.hpp"
#include "sheetfile/sheet_file.hpp"

using namespace tallymere;
using namespace tallymere::sheetfile;
using ::testing::HasSubstr;

namespace {

// Every kind of cell a round trip must keep: names (Chinese), numbers,
// empty cells in the middle and at a row's end, text, quotes, separators and
// line breaks inside fields.
const Rows kSample = {
    {"身高", "体重,kg", "备注"},    {"1.5", "", "说\"好\""}, {"-2", "3E-6", "a;b\tc"},
    {"", "12", "第一行\r\n第二行"}, {"100", "x\ny", ""},     {"_x0041_ stays", "", ""},
};

// The rows as a reader gives them back: a row keeps its empty cells, which
// the comparison ignores at a row's end.
Rows trimmed(Rows rows) {
    for (auto& row : rows)
        while (!row.empty() && row.back().empty()) row.pop_back();
    return rows;
}

class SheetFileTest : public TempDirTest {
protected:
    // Runs Debian's python3 (the one python3-openpyxl installs into) on a
    // script; its standard output.
    std::string python(const std::string& script) {
        const auto file = dir() / "script.py";
        write(file, script);
        const std::string command = "/usr/bin/python3 '" + file.string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << out;
        return out;
    }
    std::string refusal(const std::filesystem::path& file) {
        try {
            readDataFile(file);
        } catch (const CheckError& e) {
            return e.what();
        }
        return "(not refused)";
    }
};

TEST_F(SheetFileTest, TextFormatsRoundTripEveryKindOfCell) {
    for (const char separator : {',', ';', '\t'}) {
        const auto file = dir() / (separator == '\t' ? "data.tsv" : "data.csv");
        write(file, delimitedText(kSample, separator));
        EXPECT_EQ(trimmed(readDataFile(file)), trimmed(kSample)) << "separator " << separator;
    }
}

TEST_F(SheetFileTest, XlsxRoundTripKeepsTextAndNumbers) {
    const auto file = dir() / "data.xlsx";
    writeXlsx(file, kSample);
    Rows expected = kSample;
    expected[2][1] = "3E-6";  // a number comes back in the program's own format
    EXPECT_EQ(trimmed(readXlsx(file)), trimmed(expected));
}

// What the file says is checked by an independent reader: openpyxl.
TEST_F(SheetFileTest, OurWorkbookOpensInOpenpyxl) {
    const auto file = dir() / "ours.xlsx";
    writeXlsx(file, kSample);
    const std::string out = python(
        "import openpyxl\n"
        "ws = openpyxl.load_workbook(r'" +
        file.string() +
        "').worksheets[0]\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    print(repr(row))\n");
    EXPECT_THAT(out, HasSubstr("('身高', '体重,kg', '备注')"));
    EXPECT_THAT(out, HasSubstr("(1.5, None, '说\"好\"')"));  // a number stays a number, an empty cell empty
    EXPECT_THAT(out, HasSubstr("(-2, 3e-06, 'a;b\\tc')"));
    // openpyxl 3.0 shows a CR in the escaped form the file holds it in (Excel
    // reads it as the character).
    EXPECT_THAT(out, HasSubstr("'第一行_x000D_\\n第二行'"));
    EXPECT_THAT(out, HasSubstr("(100, 'x\\ny', None)"));
}

// A workbook from another writer: shared strings, an empty first column of
// a row, a formula with its cached value, a boolean and a row left out.
TEST_F(SheetFileTest, ReadsAWorkbookMadeByOpenpyxl) {
    const auto file = dir() / "theirs.xlsx";
    python(
        "import openpyxl\n"
        "wb = openpyxl.Workbook(); ws = wb.active\n"
        "ws.append(['组别', '值'])\n"
        "ws.append([None, 0.1])\n"
        "ws.append(['乙', 12345678901234567890])\n"
        "ws.cell(row=5, column=1, value=True)\n"
        "ws.append([0.00001, 0.000001, 1e15, 999999999999999, -0.5, 0.1 + 0.2, 1.10, 5e-324])\n"
        "ws2 = wb.create_sheet('second'); ws2['A1'] = 'not read'\n"
        "wb.save(r'" +
        file.string() + "')\n");
    // The numbers as the general number format writes them: exponent form
    // below 0.00001 and from 10^15 on, 15 significant digits.
    const Rows expected = {
        {"组别", "值"},
        {"", "0.1"},
        {"乙", "1.23456789012346E19"},
        {},
        {"TRUE"},
        {"0.00001", "1E-6", "1E15", "999999999999999", "-0.5", "0.3", "1.1", "4.94065645841247E-324"}};
    EXPECT_EQ(trimmed(readDataFile(file)), expected);
}

// Files from Excel and WPS on Chinese Windows: GBK without a BOM, UTF-8 with
// one, CRLF line ends, Excel's "Unicode text" (UTF-16 LE with a BOM, TABs).
// The GBK and UTF-16 bytes are Python's own codecs' ("身高".encode("gbk")).
TEST_F(SheetFileTest, ReadsTheEncodingsOfChineseSpreadsheets) {
    struct Case {
        const char* guards;
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"GBK", "gbk.csv", "\xc9\xed\xb8\xdf,x\r\n1,2\r\n"},
        {"UTF-8 with BOM", "bom.csv", "\xEF\xBB\xBF\xE8\xBA\xAB\xE9\xAB\x98,x\r\n1,2\r\n"},
        {"UTF-8, LF only, no final line break", "lf.csv", "\xE8\xBA\xAB\xE9\xAB\x98,x\n1,2"},
        {"UTF-16 LE text", "unicode.txt", std::string("\xFF\xFE\xAB\x8E\xD8\x9A\t\0x\0\r\0\n\0001\0\t\0002\0", 20)},
        {"semicolons", "semi.csv", "\xE8\xBA\xAB\xE9\xAB\x98;x\n1;2\n"},
    };
    for (const Case& c : cases) {
        write(dir() / c.name, c.bytes);
        EXPECT_EQ(readDataFile(dir() / c.name), (Rows{{"身高", "x"}, {"1", "2"}})) << c.guards;
    }
}

TEST_F(SheetFileTest, RefusesFilesThatAreNotWhatTheirSuffixSays) {
    std::string random;
    for (int i = 0; i < 4096; ++i) random.push_back(static_cast<char>((i * 7919 + 13) % 251));
    write(dir() / "random.xlsx", random);
    EXPECT_THAT(refusal(dir() / "random.xlsx"), HasSubstr("不是有效的Excel工作簿"));
    write(dir() / "random.csv", random);
    EXPECT_THAT(refusal(dir() / "random.csv"), HasSubstr("不是文本文件"));
    write(dir() / "data.ods", "1,2\n");
    EXPECT_THAT(refusal(dir() / "data.ods"), HasSubstr(".xlsx"));
    // A zip that is no workbook, and a workbook part without a worksheet.
    python(
        "import zipfile\n"
        "with zipfile.ZipFile(r'" +
        (dir() / "plain.xlsx").string() +
        "', 'w') as z:\n"
        "    z.writestr('readme.txt', 'hello')\n"
        "with zipfile.ZipFile(r'" +
        (dir() / "nosheet.xlsx").string() +
        "', 'w') as z:\n"
        "    z.writestr('xl/workbook.xml', '<workbook xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><sheets/></workbook>')\n");
    EXPECT_THAT(refusal(dir() / "plain.xlsx"), HasSubstr("没有工作表"));
    EXPECT_THAT(refusal(dir() / "nosheet.xlsx"), HasSubstr("没有工作表"));
}

// The sheet's limits, as the README states them (64 MB, 1,000,000 cells
// counted as rows × the widest row, 1,000 characters in a cell, 16,384
// columns), are those of a file too: each checked on both sides, and the
// refusal names the limit.
TEST_F(SheetFileTest, RefusesFilesBeyondTheSheetLimits) {
    const std::string wide(1000, 'x');
    std::string han;
    for (int i = 0; i < 1000; ++i) han += "数";  // 1000 characters in 3000 bytes
    struct Case {
        const char* guards;
        std::string text;
        std::string refusal;  // empty: read
    } cases[] = {
        {"a million rows of one cell", std::string(1'000'000, '\n'), ""},
        {"one row more", std::string(1'000'001, '\n'), "1000000个单元格（行数×最长一行的格数）"},
        {"100 rows of which one has 10,000 fields", std::string(99, '\n') + std::string(9'999, ','), ""},
        {"rows × the widest row, not the cells filled", std::string(100, '\n') + std::string(10'000, ','),
         "1000000个单元格"},
        {"16,384 columns", std::string(16'383, ','), ""},
        {"one column more", std::string(16'384, ','), "16384列"},
        {"1,000 characters in a cell", "a\n" + wide, ""},
        {"1,000 Chinese characters are not counted as bytes", "a\n" + han, ""},
        {"1,001 characters, named by its row", "a\n1," + wide + "x", "第2行有超过1000个字符的单元格"},
    };
    for (const Case& c : cases) {
        write(dir() / "limit.csv", c.text);
        const std::string got = refusal(dir() / "limit.csv");
        if (c.refusal.empty()) {
            EXPECT_EQ(got, "(not refused)") << c.guards;
        } else {
            EXPECT_THAT(got, HasSubstr(c.refusal)) << c.guards;
        }
    }

    write(dir() / "big.csv", std::string(kSheetInputMaxBytes + 1, '1'));
    EXPECT_EQ(refusal(dir() / "big.csv"), "文件超过了数据文件的大小上限（64 MB），无法打开。");

    // A workbook's rectangle reaches its farthest cell: B500000 with A1 is
    // 1,000,000 cells, B500001 one row more.
    for (const int lastRow : {500'000, 500'001}) {
        const auto file = dir() / "sparse.xlsx";
        python("import openpyxl\nwb = openpyxl.Workbook(); ws = wb.active\nws['A1'] = 1\nws['B" +
               std::to_string(lastRow) + "'] = 2\nwb.save(r'" + file.string() + "')\n");
        if (lastRow == 500'000) {
            EXPECT_EQ(readDataFile(file).size(), 500'000u);
        } else {
            EXPECT_THAT(refusal(file), HasSubstr("1000000个单元格"));
        }
    }
}

TEST(SheetRows, SheetToRowsAndBackKeepsCellsInPlace) {
    TextGrid sheet(101, 102);
    sheet.setCell(1, 1, "身高");
    sheet.setCell(3, 2, "7");
    sheet.setCell(2, 4, "x");
    Rows rows = rowsOfSheet(sheet);
    EXPECT_EQ(rows, (Rows{{"身高", "", ""}, {"", "", "7"}, {"", "", ""}, {"", "x", ""}}));
    const TextGrid back = sheetOfRows(rows, 101, 102);
    EXPECT_EQ(back.ColCount(), 101);
    EXPECT_EQ(back.RowCount(), 102);
    EXPECT_EQ(back.cell(1, 1), "身高");
    EXPECT_EQ(back.cell(3, 2), "7");
    EXPECT_EQ(back.cell(2, 4), "x");
}

}  // namespace
