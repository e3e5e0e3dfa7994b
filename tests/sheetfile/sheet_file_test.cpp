// Data files of the sample sheet: each format written and read back, files
// made by others (GBK, BOM, CRLF, a workbook from openpyxl) read, and files
// that are not what their suffix says refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stop_token>

#include "base/errors.hpp"
#include "config/temp_dir.hpp"
#include "sheetfile/sheet_file.hpp"
#include "stats/sample_sheet.hpp"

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
    // A workbook builder for the cases: openpyxl workbooks, copies of them
    // with one part changed, and workbooks put together part by part.
    std::string pythonWithHelpers(const std::string& body) {
        return python(
            "import openpyxl, zipfile, re, datetime\n"
            "D = r'" +
            dir().string() +
            "'\n"
            "def book(name, rows, formats=None):\n"
            "    wb = openpyxl.Workbook(); ws = wb.active\n"
            "    for r in rows: ws.append(r)\n"
            "    for ref, f in (formats or {}).items(): ws[ref].number_format = f\n"
            "    wb.save(D + '/' + name)\n"
            "def patch(src, dst, fn, part='xl/worksheets/sheet1.xml'):\n"
            "    zin = zipfile.ZipFile(D + '/' + src)\n"
            "    with zipfile.ZipFile(D + '/' + dst, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "        for item in zin.infolist():\n"
            "            data = zin.read(item.filename)\n"
            "            if item.filename == part: data = fn(data.decode()).encode()\n"
            "            z.writestr(item.filename, data)\n"
            "NS = 'xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"'\n"
            "WB = '<workbook ' + NS + ' xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>'\n"
            "RELS = '<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>'\n"
            "def raw(name, sheet_data, parts={}, method=zipfile.ZIP_DEFLATED):\n"
            "    with zipfile.ZipFile(D + '/' + name, 'w', method) as z:\n"
            "        z.writestr('xl/workbook.xml', WB); z.writestr('xl/_rels/workbook.xml.rels', RELS)\n"
            "        z.writestr('xl/worksheets/sheet1.xml', '<worksheet ' + NS + '><sheetData>' + sheet_data +"
            " '</sheetData></worksheet>')\n"
            "        for part, text in parts.items(): z.writestr(part, text)\n" +
            body);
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

    // Variable names are text, even those that read as numbers.
    writeXlsx(file, Rows{{"007", "1E3"}, {"007", "1E3"}});
    EXPECT_EQ(readXlsx(file), (Rows{{"007", "1E3"}, {"7", "1000"}}));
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

// Text whose encoding is not clear is refused naming the line, never read
// garbled. The bytes are Python's codecs' ("身高".encode("gbk") is c9edb8df,
// "体重".encode("utf-8") e4bd93e9878d); bytes e0808140 are GB18030 for
// "鄝丂" (bytes.decode("gb18030")), though UTF-8 would take e08081 for an
// overlong form of U+0001.
TEST_F(SheetFileTest, ReadsOrRefusesTextByItsEncodingNamingTheLine) {
    struct Case {
        const char* guards;
        std::string bytes;
        Rows rows;  // as read; none when refused
        std::vector<std::string> refusal;
    };
    const Case cases[] = {
        {"GBK that is UTF-8 but for an overlong form", "\xE0\x80\x81\x40,x\n1,2\n", {{"鄝丂", "x"}, {"1", "2"}}, {}},
        {"GBK names, a UTF-8 name further down",
         "\xC9\xED\xB8\xDF,x\n1,2\n\xE4\xBD\x93\xE9\x87\x8D,3\n",
         {},
         {"混用了两种编码", "第3行是UTF-8编码", "第1行却不是"}},
        {"UTF-8 names, a GBK line further down",
         "\xE4\xBD\x93\xE9\x87\x8D,x\n1,2\r\n\xC9\xED\xB8\xDF,3\n",
         {},
         {"第1行是UTF-8编码", "第3行却不是"}},
        {"neither UTF-8 nor GB18030, CR line ends", "a,b\r1,2\r3,\xFF\r", {}, {"第3行的字节既不是UTF-8编码也不是GBK"}},
        {"a UTF-8 byte-order mark, then GBK",
         "\xEF\xBB\xBF"
         "a\r\n\xC9\xED\xB8\xDF\r\n",
         {},
         {"标明是UTF-8编码，但第2行"}},
    };
    for (const Case& c : cases) {
        write(dir() / "enc.csv", c.bytes);
        if (c.refusal.empty()) {
            EXPECT_EQ(readDataFile(dir() / "enc.csv"), c.rows) << c.guards;
            continue;
        }
        const std::string got = refusal(dir() / "enc.csv");
        for (const std::string& part : c.refusal) EXPECT_THAT(got, HasSubstr(part)) << c.guards;
    }

    // Two files joined into one leave a byte-order mark inside the data; the
    // message quoting that cell shows it, or the quote would read as a number.
    write(dir() / "joined.csv",
          "\xEF\xBB\xBFx\n1\n\xEF\xBB\xBF"
          "2\n");
    Rows rows = readDataFile(dir() / "joined.csv");
    const TextGrid sheet = sheetOfRows(rows, 2, 4);
    try {
        readSheetColumn(sheet, {1, "C1"});
        ADD_FAILURE() << "a cell with a byte-order mark read as a number";
    } catch (const ConversionError& e) {
        EXPECT_THAT(e.what(), HasSubstr("“\\ufeff2”"));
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

// Workbooks as a spreadsheet program shows them, one row per kind of cell or
// damage. The workbooks are openpyxl's, some with one part changed by hand;
// the expected dates are Python's own datetime values that openpyxl wrote,
// and the 1900 and 1904 date systems as Microsoft documents them ("Date
// systems in Excel": day 1 is 1900-01-01, day 60 the 1900-02-29 kept from
// Lotus 1-2-3; in the 1904 system day 0 is 1904-01-01, 1462 days later).
TEST_F(SheetFileTest, ReadsWorkbooksAsTheSpreadsheetShowsThemOrSaysWhichCell) {
    pythonWithHelpers(
        "wb = openpyxl.Workbook(); hidden = wb.active; hidden.title = '隐藏'; hidden['A1'] = 'hidden'\n"
        "hidden.sheet_state = 'hidden'\n"
        "wb.create_sheet('说明')['A1'] = 'notes'\n"
        "data = wb.create_sheet('数据'); data.append(['x']); data.append([1])\n"
        "wb.active = 2; wb.save(D + '/active.xlsx')\n"
        "patch('active.xlsx', 'hidden_active.xlsx', lambda x: re.sub('activeTab=\"[0-9]+\"', 'activeTab=\"0\"', x),"
        " 'xl/workbook.xml')\n"
        "book('formula.xlsx', [['x'], [1], ['=A2*2']])\n"
        "patch('formula.xlsx', 'formula_stored.xlsx', lambda x: x.replace('<v></v>', '<v>2</v>'))\n"
        "book('dates.xlsx', [['d', 'dt', 't', 'pct', 'yuan', 'red', 'b14', 'cn', 'd59', 'd60', 'd61'],\n"
        "    [datetime.date(2024, 3, 1), datetime.datetime(2024, 3, 1, 13, 5, 7), datetime.time(13, 5, 7),\n"
        "     0.125, 1234.5, 3, 45352, 45352, 59, 60, 61]],\n"
        "    {'D2': '0.0%', 'E2': '#,##0.00\"元/day\"', 'F2': '[Red]0.00', 'G2': 'mm-dd-yy',\n"
        "     'H2': 'yyyy\"年\"m\"月\"d\"日\"', 'I2': 'yyyy-mm-dd', 'J2': 'yyyy-mm-dd', 'K2': 'yyyy-mm-dd'})\n"
        "book('d1904.xlsx', [['d', 'd'], [0, 43890]], {'A2': 'yyyy-mm-dd', 'B2': 'yyyy-mm-dd'})\n"
        "patch('d1904.xlsx', 'date1904.xlsx', lambda x: x.replace('<workbookPr/>', '<workbookPr date1904=\"1\"/>'),"
        " 'xl/workbook.xml')\n"
        "book('n.xlsx', [['x'], [12]])\n"
        "for name, v in [('hex', '0x1A'), ('inf', 'inf'), ('nan', 'nan'), ('tiny', '1e-400'), ('huge', '1e5000'),"
        " ('under', '-1e-5000')]:\n"
        "    patch('n.xlsx', name + '.xlsx', lambda x, v=v: x.replace('<v>12</v>', '<v>' + v + '</v>'))\n"
        "patch('n.xlsx', 'twice.xlsx', lambda x: x.replace('</row><row r=\"2\">', '</row><row r=\"2\">"
        "<c r=\"A2\" t=\"n\"><v>13</v></c>'))\n"
        "book('rows.xlsx', [['x', 'y'], [1, 2], [3, 4]])\n"
        "patch('rows.xlsx', 'no_r.xlsx', lambda x: re.sub(' r=\"[A-Z]*[0-9]+\"', '', x))\n"
        "raw('shared_past_end.xlsx', '<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>',\n"
        "    {'xl/sharedStrings.xml': '<sst ' + NS + '><si><t>a</t></si><si><t>b</t></si></sst>'})\n"
        "raw('crc.xlsx', '<row r=\"1\"><c r=\"A1\"><v>11</v></c></row>', method=zipfile.ZIP_STORED)\n"
        "data = open(D + '/crc.xlsx', 'rb').read().replace(b'<v>11</v>', b'<v>17</v>')\n"
        "open(D + '/crc.xlsx', 'wb').write(data)\n");
    struct Case {
        const char* guards;
        const char* file;
        Rows rows;  // as read; none when refused
        std::vector<std::string> refusal;  // what the refusal must say
    };
    const Case cases[] = {
        {"the active sheet, not the hidden first one", "active.xlsx", {{"x"}, {"1"}}, {}},
        {"an active tab that is hidden: the first visible sheet", "hidden_active.xlsx", {{"notes"}}, {}},
        {"a formula's stored result", "formula_stored.xlsx", {{"x"}, {"1"}, {"2"}}, {}},
        {"a formula without its result", "formula.xlsx", {}, {"单元格A3是公式", "重新计算并保存"}},
        {"dates, times, percentages and other formats",
         "dates.xlsx",
         {{"d", "dt", "t", "pct", "yuan", "red", "b14", "cn", "d59", "d60", "d61"},
          {"2024-03-01", "2024-03-01 13:05:07", "13:05:07", "0.125", "1234.5", "3", "2024-03-01", "2024-03-01",
           "1900-02-28", "1900-02-29", "1900-03-01"}},
         {}},
        {"the 1904 date system", "date1904.xlsx", {{"d", "d"}, {"1904-01-01", "2024-03-01"}}, {}},
        {"a hexadecimal number", "hex.xlsx", {}, {"单元格A2", "“0x1A”", "不是十进制数"}},
        {"infinity", "inf.xlsx", {}, {"单元格A2", "“inf”"}},
        {"not a number", "nan.xlsx", {}, {"单元格A2", "“nan”"}},
        {"1e-400, which long double holds", "tiny.xlsx", {{"x"}, {"1E-400"}}, {}},
        {"beyond long double", "huge.xlsx", {}, {"单元格A2", "超出了本程序能计算的范围"}},
        {"below long double: never read as 0", "under.xlsx", {}, {"单元格A2", "超出了本程序能计算的范围"}},
        {"a cell given twice", "twice.xlsx", {}, {"单元格A2在文件中出现了两次"}},
        {"rows and cells without r: each in the next place", "no_r.xlsx", {{"x", "y"}, {"1", "2"}, {"3", "4"}}, {}},
        {"a shared string past the last one", "shared_past_end.xlsx", {}, {"不是有效的Excel工作簿"}},
        {"a part whose checksum fails", "crc.xlsx", {}, {"文件已损坏", "xl/worksheets/sheet1.xml"}},
    };
    for (const Case& c : cases) {
        if (c.refusal.empty()) {
            EXPECT_EQ(trimmed(readDataFile(dir() / c.file)), c.rows) << c.guards;
            continue;
        }
        const std::string got = refusal(dir() / c.file);
        for (const std::string& part : c.refusal) EXPECT_THAT(got, HasSubstr(part)) << c.guards;
    }

    // What the question before a save over the file names.
    struct Extras {
        const char* file;
        FileExtras extras;
    };
    const Extras extras[] = {
        {"active.xlsx", {"数据", {"隐藏", "说明"}, false, false}},
        {"formula_stored.xlsx", {"Sheet", {}, true, false}},
        {"dates.xlsx", {"Sheet", {}, false, true}},
        {"n.xlsx", {"Sheet", {}, false, false}},
    };
    for (const Extras& e : extras) {
        const FileExtras got = readDataFileContents(dir() / e.file).extras;
        EXPECT_EQ(got.sheetName, e.extras.sheetName) << e.file;
        EXPECT_EQ(got.otherSheets, e.extras.otherSheets) << e.file;
        EXPECT_EQ(got.formulas, e.extras.formulas) << e.file;
        EXPECT_EQ(got.formattedCells, e.extras.formattedCells) << e.file;
    }
}

// Small workbooks that unpack or nest far beyond any real sheet: each bound
// holds on its side, and what is refused is refused as it is read.
TEST_F(SheetFileTest, RefusesWorkbooksBeyondTheReadingBounds) {
    pythonWithHelpers(
        "cell = '<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>'\n"
        "raw('depth64.xlsx', '<x>' * 62 + '</x>' * 62 + cell)\n"  // worksheet and sheetData are two levels
        "raw('depth65.xlsx', '<x>' * 63 + '</x>' * 63 + cell)\n"
        "raw('nested.xlsx', '<x>' * 1000000 + '</x>' * 1000000)\n"
        "def strings(n): return '<sst ' + NS + '>' + '<si/>' * (n - 1) + '<si><t>z</t></si></sst>'\n"
        "use_last = lambda n: '<row r=\"1\"><c r=\"A1\" t=\"s\"><v>%d</v></c></row>' % (n - 1)\n"
        "raw('strings_max.xlsx', use_last(1000000), {'xl/sharedStrings.xml': strings(1000000)})\n"
        "raw('strings_over.xlsx', use_last(1000001), {'xl/sharedStrings.xml': strings(1000001)})\n"
        "big = '<si><t>' + 'x' * (1 << 20) + '</t></si>'\n"
        "raw('strings_bytes.xlsx', cell, {'xl/sharedStrings.xml': '<sst ' + NS + '>' + big * 64 +"
        " '<si><t>x</t></si></sst>'})\n"
        "blank = ' ' * (90 << 20)\n"
        "raw('unpacked.xlsx', cell + blank, {'xl/sharedStrings.xml': '<sst ' + NS + '>' + blank + '</sst>',"
        " 'xl/styles.xml': '<styleSheet ' + NS + '>' + blank + '</styleSheet>'})\n"
        "raw('long_tag.xlsx', '<row r=\"1\" x=\"' + 'y' * (5 << 20) + '\"/>')\n"
        "raw('long_value.xlsx', '<row r=\"1\"><c r=\"A1\"><v>' + '1' * 5000 + '</v></c></row>')\n");
    struct Case {
        const char* guards;
        const char* file;
        std::string refusal;  // empty: read
    };
    const Case cases[] = {
        {"64 levels", "depth64.xlsx", ""},
        {"65 levels", "depth65.xlsx", "嵌套超过了64层"},
        {"a million levels", "nested.xlsx", "嵌套超过了64层"},
        {"a million shared strings", "strings_max.xlsx", ""},
        {"one more", "strings_over.xlsx", "共享文字超过了1000000条"},
        {"64 MB and a byte of shared strings", "strings_bytes.xlsx", "共享文字超过了64 MB"},
        {"parts of 90 MB each, 270 MB together", "unpacked.xlsx", "解压后超过了大小上限（256 MB）"},
        {"a 5 MB tag", "long_tag.xlsx", "不是有效的Excel工作簿"},
        {"a 5,000-digit value", "long_value.xlsx", "单元格A1有超过1000个字符"},
    };
    for (const Case& c : cases) {
        const std::string got = refusal(dir() / c.file);
        if (c.refusal.empty()) {
            EXPECT_EQ(got, "(not refused)") << c.guards;
        } else {
            EXPECT_THAT(got, HasSubstr(c.refusal)) << c.guards;
        }
    }
    EXPECT_EQ(readDataFile(dir() / "strings_max.xlsx"), (Rows{{"z"}}));
}

// A read whose stop was asked for ends without a table, for each kind of file.
TEST_F(SheetFileTest, AStoppedReadEndsWithoutATable) {
    writeXlsx(dir() / "data.xlsx", kSample);
    write(dir() / "data.csv", delimitedText(kSample, ','));
    for (const char* name : {"data.xlsx", "data.csv"}) {
        std::stop_source stop;
        EXPECT_EQ(trimmed(readDataFileContents(dir() / name, stop.get_token()).rows), trimmed(kSample)) << name;
        stop.request_stop();
        EXPECT_THROW(readDataFileContents(dir() / name, stop.get_token()), ReadStopped) << name;
    }
}

// What is saved opens again: a table beyond the limits of an opened file is
// refused before anything is written, naming the limit, on both sides of
// each. A text file's size is checked against the file delimitedText writes
// and the reader's own refusal of it.
TEST_F(SheetFileTest, RefusesASaveThatCouldNotBeOpenedAgain) {
    const std::string wide(1000, 'x');
    std::string han;
    for (int i = 0; i < 1000; ++i) han += "数";
    struct Case {
        const char* guards;
        Rows rows;
        FileKind kind;
        std::string refusal;  // empty: saved
    };
    const Case cases[] = {
        {"16,384 columns", Rows{std::vector<std::string>(16'384, "1")}, FileKind::Csv, ""},
        {"16,385 columns", Rows{std::vector<std::string>(16'385, "1")}, FileKind::Csv, "16384列"},
        {"1,000 × 1,000 cells", Rows(1000, std::vector<std::string>(1000, "1")), FileKind::Xlsx, ""},
        {"1,000 × 1,001 cells", Rows(1000, std::vector<std::string>(1001, "1")), FileKind::Tsv, "1000000个单元格"},
        {"1,000 characters", Rows{{"a", "b"}, {"1", han}}, FileKind::Csv, ""},
        {"1,001 characters, named by the cell", Rows{{"a", "b"}, {"1", wide + "x"}}, FileKind::Xlsx,
         "单元格B2有超过1000个字符"},
        {"an Excel sheet's 1,048,576 rows", Rows(1'048'576), FileKind::Xlsx, ""},
        {"one row more", Rows(1'048'577), FileKind::Xlsx, "1048576行"},
    };
    for (const Case& c : cases) {
        std::string got = "(not refused)";
        try {
            checkSavable(c.rows, c.kind);
        } catch (const CheckError& e) {
            got = e.what();
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(got, "(not refused)") << c.guards;
            continue;
        }
        EXPECT_THAT(got, HasSubstr(c.refusal)) << c.guards;
        if (c.kind != FileKind::Xlsx) continue;
        const auto file = dir() / "refused.xlsx";  // the save itself refuses, and makes no file
        EXPECT_THROW(writeXlsx(file, c.rows), CheckError) << c.guards;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.guards;
    }

    // Rows of 1,000 Chinese characters (3,002 bytes with CR LF, after a
    // 3-byte BOM): 22,354 of them fit in 64 MB, 22,355 do not.
    for (const std::size_t count : {22'354u, 22'355u}) {
        const Rows rows(count, std::vector<std::string>{han});
        bool refused = false;
        try {
            checkSavable(rows, FileKind::Csv);
        } catch (const CheckError& e) {
            refused = true;
            EXPECT_THAT(e.what(), HasSubstr("64 MB"));
        }
        write(dir() / "size.csv", delimitedText(rows, ','));
        EXPECT_EQ(refused, refusal(dir() / "size.csv") != "(not refused)") << count;
        EXPECT_EQ(refused, count == 22'355u);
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
