/*
 * Recomputes the critical-value tables for t, chi-square and F from distribution quantiles and
 * compares them with the stored tables as text, cell by cell. Each rule function builds a whole
 * grid, headers and blank rows included, by passing quantiles through the rounding helpers, and
 * expectTableEquals sets that grid against a table. Further tests pin chosen cells to literals, so
 * tables and rules cannot drift together unnoticed. The last tests check how the lookup functions
 * turn a statistic and its degrees of freedom into a p range.
 */
#include "stats/critical_tables.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <charconv>
#include <string>
#include <vector>

#include "base/errors.hpp"

namespace tallymere {
namespace {

namespace bm = boost::math;
using Grid = std::vector<std::vector<std::string>>;  // [row][col]

// The cell rules, recomputed from Boost.Math quantiles in long double.

// v (> 0) rounded half up to `decimals` places, decided on its decimal cut to
// 15 significant digits, so a quantile that is exactly a half (199.5) but
// comes out a hair below it in binary still rounds up. Exactly `decimals`
// places are written.
std::string fixed(long double v, int decimals) {
    char buf[64];
    // Precision 14 means one digit before the point and 14 after, 15 in all. This is where
    // 199.49999999999999999 becomes 1.99500000000000e+02, so the later half-up test sees a true 5.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string s(buf, res.ptr);  // d.dddddddddddddde±x
    const std::size_t e = s.find('e');
    const int exponent = std::stoi(s.substr(e + 1));
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);  // value = digits · 10^(exponent − 14)
    // For 2.92 at 3 decimals the exponent is 0 and shift is -11, so 4 of the 15 digits stay: 2920,
    // written as 2.920.
    const int shift = exponent - 14 + decimals;  // scaled = digits · 10^shift
    std::string whole;
    if (shift >= 0) {
        whole = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        // Number of leading digits that survive. It is at most 14 here, so digits[kept] exists
        // whenever kept is not negative. For 0.0039321 at 2 decimals it is 0: nothing survives,
        // but the first digit, 3, still decides the rounding. A negative count means the value is
        // below a tenth of the last place and stays zero.
        const int kept = static_cast<int>(digits.size()) + shift;
        whole = kept > 0 ? digits.substr(0, static_cast<std::size_t>(kept)) : "0";
        if (kept >= 0 && digits[static_cast<std::size_t>(kept)] >= '5') {
            // Carry through trailing nines: 4999.5 at 0 decimals keeps 4999, turns the nines into
            // zeros and raises the 4, giving 5000. When all kept digits are nines, i ends below
            // zero and a new leading 1 is needed, as for 9.9996 at 3 decimals: 9999 becomes 10000,
            // then 10.000.
            int i = static_cast<int>(whole.size()) - 1;
            while (i >= 0 && whole[static_cast<std::size_t>(i)] == '9') whole[static_cast<std::size_t>(i--)] = '0';
            if (i < 0)
                whole.insert(whole.begin(), '1');
            else
                ++whole[static_cast<std::size_t>(i)];
        }
    }
    // Leaves at least one digit before the point. The scaled value 2 at 2 decimals becomes 002 and
    // then 0.02; without the padding the substr lengths below would underflow.
    if (whole.size() <= static_cast<std::size_t>(decimals))
        whole.insert(0, static_cast<std::size_t>(decimals) + 1 - whole.size(), '0');
    if (decimals == 0) return whole;
    return whole.substr(0, whole.size() - static_cast<std::size_t>(decimals)) + "." +
           whole.substr(whole.size() - static_cast<std::size_t>(decimals));
}

// Trailing zeros and a trailing point dropped.
std::string plain(long double v, int decimals) {
    std::string s = fixed(v, decimals);
    // Zeros are dropped only after a decimal point; without this test 200 at 0 decimals would
    // shrink to 2.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// The value t with P(|T| > t) = alpha: half of alpha goes to each tail, so alpha 0.05 at df 30
// asks for the upper 2.5% point, 2.042.
long double tTwoSided(long double alpha, int df) {
    return bm::quantile(bm::complement(bm::students_t_distribution<long double>(df), alpha / 2));
}

// The complement makes p the area to the right, so a small p gives a large value: 0.05 at df 1
// gives 3.84.
long double chiUpper(long double p, int df) {
    return bm::quantile(bm::complement(bm::chi_squared_distribution<long double>(df), p));
}

// Zero is free for this use because the finite degrees of freedom in fRule start at 1.
constexpr int kInf = 0;  // an infinite degree of freedom in the F key lists

// Upper alpha point of F, with limits for infinite degrees of freedom. A chi-square divided by its
// df tends to 1 as df grows, so an infinite d2 leaves chi-square(d1)/d1, and an infinite d1 leaves
// d2/chi-square(d2). That last ratio is large when the chi-square is small, hence the lower-tail
// quantile there. The case of both infinite must come first, or the next line would build a
// distribution with df 0.
long double fUpper(long double alpha, int d1, int d2) {
    if (d1 == kInf && d2 == kInf) return 1;
    if (d1 == kInf) return d2 / bm::quantile(bm::chi_squared_distribution<long double>(d2), alpha);
    if (d2 == kInf) return chiUpper(alpha, d1) / d1;
    return bm::quantile(bm::complement(bm::fisher_f_distribution<long double>(d1, d2), alpha));
}

std::string fCell(long double v) { return plain(v, v >= 100 ? 0 : v >= 10 ? 1 : 2); }

std::string key(int df) { return df == kInf ? "∞" : std::to_string(df); }

// Parses straight to long double, so 0.05 is not first rounded to double.
long double number(const std::string& text) { return std::stold(text); }

Grid tLookupRule() {
    const std::vector<std::string> alphas = {"0.1", "0.05", "0.01"};
    Grid g = {{"t检验", "0.1", "0.05", "0.01"}};
    // With one header row, the row index equals df; the literal checks below rely on this when
    // they read row 30 or row 600.
    for (int df = 1; df <= 600; ++df) {
        g.push_back({std::to_string(df)});
        for (const std::string& a : alphas) g.back().push_back(plain(tTwoSided(number(a), df), 3));
    }
    return g;
}

Grid tBrowseRule() {
    const std::vector<std::string> two = {"0.5", "0.2", "0.1", "0.05", "0.02", "0.01", "0.005", "0.002"};
    // Two header rows. The one-sided probabilities are half the two-sided ones in the same column
    // (0.25 under 0.5, 0.001 under 0.002); the cells are computed from the two-sided list.
    Grid g = {{"n＇P(2)"}, {"   P(1)", "0.25", "0.1", "0.05", "0.025", "0.01", "0.005", "0.0025", "0.001"}};
    g[0].insert(g[0].end(), two.begin(), two.end());
    std::vector<int> dfs;
    for (int df = 1; df <= 40; ++df) dfs.push_back(df);
    for (int df : {50, 60, 70, 80, 90, 100, 200, 500, 1000}) dfs.push_back(df);
    for (int df : dfs) {
        g.push_back({std::to_string(df)});
        for (const std::string& a : two) g.back().push_back(plain(tTwoSided(number(a), df), 3));
    }
    // The row for infinite df takes normal quantiles and keeps 4 places where the rows above keep
    // 3, so 1.6449 stands below values such as 6.314.
    g.push_back({"∝"});
    for (const std::string& a : two)
        g.back().push_back(
            plain(bm::quantile(bm::complement(bm::normal_distribution<long double>(), number(a) / 2)), 4));
    // The stored table ends in a blank row, which counts towards its size: 2 headers, 49 df rows,
    // the normal row and this one make 53.
    g.push_back(std::vector<std::string>(9));
    return g;
}

Grid chiSquareRule() {
    const std::vector<std::string> ps = {"0.995", "0.99", "0.975", "0.95",  "0.90", "0.75", "0.50",
                                         "0.25",  "0.10", "0.05",  "0.025", "0.01", "0.005"};
    Grid g = {{"n'\\p"}};
    g[0].insert(g[0].end(), ps.begin(), ps.end());
    std::vector<int> dfs;
    for (int df = 1; df <= 30; ++df) dfs.push_back(df);
    for (int df = 40; df <= 100; df += 10) dfs.push_back(df);
    for (int df : dfs) {
        g.push_back({std::to_string(df)});
        for (const std::string& p : ps) {
            // Uses fixed, not plain, because these cells keep their trailing zeros, as in 10.60.
            const std::string text = fixed(chiUpper(number(p), df), 2);
            // The dots replace a cell that rounds to zero and carry no trailing space, while
            // numbers do. At df 1, p 0.95 gives 0.0039 and so dots, but p 0.90 gives 0.0158 and so
            // 0.02 with a space.
            g.back().push_back(text == "0.00" ? "……" : text + " ");
        }
    }
    g.push_back(std::vector<std::string>(14));
    return g;
}

// Numerator df run across and denominator df run down. There are 30 and 50 keys, so the infinite
// ones sit in column 30 and row 50. Column index equals df up to 10, and row index equals df up to
// 30.
Grid fRule(long double alpha, const std::string& corner) {
    std::vector<int> num, den;
    for (int d = 1; d <= 10; ++d) num.push_back(d);
    for (int d = 12; d <= 30; d += 2) num.push_back(d);
    for (int d : {35, 40, 45, 50, 60, 80, 100, 200, 500, kInf}) num.push_back(d);
    for (int d = 1; d <= 30; ++d) den.push_back(d);
    for (int d = 32; d <= 50; d += 2) den.push_back(d);
    for (int d : {60, 80, 100, 125, 150, 200, 300, 500, 1000, kInf}) den.push_back(d);
    Grid g = {{corner}};
    for (int d1 : num) g[0].push_back(key(d1));
    for (int d2 : den) {
        g.push_back({key(d2)});
        for (int d1 : num) g.back().push_back(fCell(fUpper(alpha, d1, d2)));
    }
    return g;
}

void expectTableEquals(const CriticalTable& table, const Grid& rule, int fixedRows, const char* name) {
    SCOPED_TRACE(name);
    // The size checks are fatal because the loops below index the rule by the table's dimensions.
    // They leave only this helper, so the caller goes on to the next table.
    ASSERT_EQ(table.RowCount(), static_cast<int>(rule.size()));
    ASSERT_EQ(table.ColCount(), static_cast<int>(rule[0].size()));
    EXPECT_EQ(table.FixedRows(), fixedRows);
    int mismatches = 0;
    // The table takes column then row, while the rule grid is indexed row then column. The counter
    // rises only for differing cells; the first 20 are printed and the final check reports the
    // total.
    for (int row = 0; row < table.RowCount(); ++row)
        for (int col = 0; col < table.ColCount(); ++col)
            if (table.cell(col, row) != rule[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] &&
                ++mismatches <= 20)
                ADD_FAILURE() << "cell (" << col << ", " << row << ") is \"" << table.cell(col, row)
                              << "\", rule gives \""
                              << rule[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] << "\"";
    EXPECT_EQ(mismatches, 0);
}

TEST(CriticalTables, EveryCellEqualsItsRule) {
    expectTableEquals(tjyjzGrid1(), tLookupRule(), 1, "tjyjzGrid1");
    expectTableEquals(tzbStringGrid1(), tBrowseRule(), 2, "tzbStringGrid1");
    expectTableEquals(kfzbStringGrid1(), chiSquareRule(), 1, "kfzbStringGrid1");
    // One grid serves two tables, which must therefore agree in every cell, the corner text
    // included.
    const Grid f05 = fRule(0.05L, "f小\\f大");
    expectTableEquals(fzbGrid1(), f05, 1, "fzbGrid1");
    expectTableEquals(fzbStringGrid1(), f05, 1, "fzbStringGrid1");
    expectTableEquals(fzbStringGrid2(), fRule(0.01L, "df小\\df大"), 1, "fzbStringGrid2");
}

TEST(CriticalTables, RoundingOfTheRuleItself) {
    // Exact halves round up even when the binary quantile falls just below.
    EXPECT_EQ(fixed(199.49999999999999999L, 0), "200");
    EXPECT_EQ(fixed(4999.4999999999999999L, 0), "5000");
    EXPECT_EQ(fixed(2.9199999999999999L, 3), "2.920");
    // About the chi-square value for p 0.95 at df 1; it must give exactly the text that
    // chiSquareRule turns into dots.
    EXPECT_EQ(fixed(0.0039321L, 2), "0.00");
    EXPECT_EQ(plain(0.99999999999999999L, 3), "1");
}

std::vector<std::string> rowCells(const CriticalTable& t, int row, std::vector<int> cols) {
    std::vector<std::string> out;
    for (int c : cols) out.emplace_back(t.cell(c, row));
    return out;
}

// Both ends are included, so range(0, 8) gives nine columns.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int c = from; c <= to; ++c) out.push_back(c);
    return out;
}

// These literals bypass the rule functions, so they still fail if a rule and a table change in the
// same wrong way.
TEST(CriticalTables, TellingRowsAsWritten) {
    using V = std::vector<std::string>;
    EXPECT_EQ(rowCells(tjyjzGrid1(), 1, {1, 2, 3}), (V{"6.314", "12.706", "63.657"}));
    EXPECT_EQ(rowCells(tjyjzGrid1(), 2, {1, 2, 3}), (V{"2.92", "4.303", "9.925"}));
    EXPECT_EQ(rowCells(tjyjzGrid1(), 30, {1, 2, 3}), (V{"1.697", "2.042", "2.75"}));
    EXPECT_EQ(rowCells(tjyjzGrid1(), 600, {0, 1, 2, 3}), (V{"600", "1.647", "1.964", "2.584"}));

    const CriticalTable& t = tzbStringGrid1();
    EXPECT_EQ(t.cell(0, 0), "n＇P(2)");
    EXPECT_EQ(t.cell(0, 1), "   P(1)");
    EXPECT_EQ(rowCells(t, 2, range(0, 8)),
              (V{"1", "1", "3.078", "6.314", "12.706", "31.821", "63.657", "127.321", "318.309"}));
    EXPECT_EQ(rowCells(t, 51, range(0, 8)),
              (V{"∝", "0.6745", "1.2816", "1.6449", "1.96", "2.3263", "2.5758", "2.807", "3.0902"}));
    EXPECT_EQ(rowCells(t, 52, range(0, 8)), V(9));

    for (const CriticalTable* f : {&fzbGrid1(), &fzbStringGrid1()}) {
        EXPECT_EQ(rowCells(*f, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30}),
                  (V{"161", "200", "216", "225", "230", "234", "237", "239", "241", "242", "254"}));
        EXPECT_EQ(rowCells(*f, 10, {1, 2, 3, 4, 5, 30}), (V{"4.96", "4.1", "3.71", "3.48", "3.33", "2.54"}));
        // The row for infinite denominator df: 3.84 is the chi-square point at df 1 divided by 1,
        // and the last cell is the fixed value 1 for both infinite.
        EXPECT_EQ(rowCells(*f, 50, {0, 1, 2, 3, 4, 5, 30}), (V{"∞", "3.84", "3", "2.6", "2.37", "2.21", "1"}));
        EXPECT_EQ(f->cell(0, 0), "f小\\f大");
        EXPECT_EQ(f->cell(30, 0), "∞");
    }
    const CriticalTable& f01 = fzbStringGrid2();
    EXPECT_EQ(f01.cell(0, 0), "df小\\df大");
    EXPECT_EQ(rowCells(f01, 1, {1, 2, 3, 4, 5, 6, 30}), (V{"4052", "5000", "5403", "5625", "5764", "5859", "6366"}));
    EXPECT_EQ(rowCells(f01, 10, {1, 2, 3, 4, 5, 30}), (V{"10", "7.56", "6.55", "5.99", "5.64", "3.91"}));
    EXPECT_EQ(rowCells(f01, 50, {1, 2, 3, 4, 5, 30}), (V{"6.63", "4.61", "3.78", "3.32", "3.02", "1"}));

    const CriticalTable& chi = kfzbStringGrid1();
    EXPECT_EQ(chi.cell(0, 0), "n'\\p");
    EXPECT_EQ(rowCells(chi, 1, range(1, 13)), (V{"……", "……", "……", "……", "0.02 ", "0.10 ", "0.45 ", "1.32 ", "2.71 ",
                                                 "3.84 ", "5.02 ", "6.63 ", "7.88 "}));
    EXPECT_EQ(rowCells(chi, 2, range(1, 13)), (V{"0.01 ", "0.02 ", "0.05 ", "0.10 ", "0.21 ", "0.58 ", "1.39 ", "2.77 ",
                                                 "4.61 ", "5.99 ", "7.38 ", "9.21 ", "10.60 "}));
    // Row 37 is df 100: 30 rows for df 1 to 30, then seven in steps of ten. Row 38 is the blank
    // one.
    EXPECT_EQ(rowCells(chi, 37, range(0, 13)),
              (V{"100", "67.33 ", "70.06 ", "74.22 ", "77.93 ", "82.36 ", "90.13 ", "99.33 ", "109.14 ", "118.50 ",
                 "124.34 ", "129.56 ", "135.81 ", "140.17 "}));
    EXPECT_EQ(rowCells(chi, 38, range(0, 13)), V(14));
}

TEST(CriticalTables, CellsOutsideAndGridCopy) {
    // Columns run from 0 to 3 and rows from 0 to 600, so these indexes lie just past each edge;
    // they must yield empty text and not an error.
    EXPECT_EQ(tjyjzGrid1().cell(4, 1), "");
    EXPECT_EQ(tjyjzGrid1().cell(1, 601), "");
    EXPECT_EQ(tjyjzGrid1().cell(-1, 0), "");
    const TextGrid grid = criticalTableGrid(tzbStringGrid1());
    EXPECT_EQ(grid.ColCount(), 9);
    EXPECT_EQ(grid.RowCount(), 53);
    EXPECT_EQ(grid.FixedRows(), 2);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.cell(8, 2), "318.309");
}

// Boundaries are the rounded table values, not exact quantiles, and equality has its own answer:
// at df 30, 2.0419 is above 0.05, 2.042 equals it, and 2.5 falls between 2.042 and 2.75. The
// expected text for the middle range has its first less-than sign as an HTML entity and its second
// as a plain character.
TEST(TRangeFromTable, ComparesWithTheStoredValues) {
    struct Case {
        long double absT;
        int df;
        const char* range;
    } cases[] = {
        {2.042L, 30, "p=0.05"},       {2.0419L, 30, "p>0.05"}, {2.75L, 30, "p=0.01"},   {2.7501L, 30, "p<0.01"},
        {2.5L, 30, "0.01&lt;p<0.05"}, {0, 30, "p>0.05"},       {1.964L, 600, "p=0.05"}, {2.584L, 600, "p=0.01"},
        {1.9639L, 600, "p>0.05"},     {12.706L, 1, "p=0.05"},  {63.6571L, 1, "p<0.01"},
    };
    for (const Case& c : cases) EXPECT_EQ(tRangeFromTable(c.absT, c.df), c.range) << c.absT << " at df " << c.df;
}

TEST(TRangeFromTable, NoRowOutsideOneTo600) {
    // Just past each end of the table's df range, plus a negative value; the error text must name
    // the upper limit, 600.
    for (int df : {601, 0, -1}) {
        EXPECT_THAT([&] { tRangeFromTable(2, df); }, ::testing::ThrowsMessage<CheckError>(::testing::HasSubstr("600")))
            << "df " << df;
    }
}

// A df between two keys takes the next lower key, whose critical value is larger. The rows marked
// beyond the table use F = 1e6, which would exceed the 0.05 cell if a lookup took place, so the
// message shows that none did. This holds at dfNum 500 and dfDen 1000 although fRule has keys for
// both.
TEST(FRangeFromTable, RowAndColumnChoice) {
    struct Case {
        long double F;
        int dfNum, dfDen;
        const char* range;
        // Printed on failure to say which choice of row, column or comparison the case protects.
        const char* guards;
    } cases[] = {
        {4.96L, 1, 10, "p=0.05", "equal to the cell"},
        {4.97L, 1, 10, "p<0.05", "above the cell"},
        {4.95L, 1, 10, "p>0.05", "below the cell"},
        {4.17L, 1, 31, "p=0.05", "dfDen 31 uses row 30 (4.17), not row 32 (4.15)"},
        {3.86L, 1, 999, "p=0.05", "dfDen 999 uses row 500 (3.86), not 1000 (3.85)"},
        {1e6L, 1, 1000, "请查F界值表", "dfDen 1000 is beyond the table"},
        {2.98L, 11, 10, "p=0.05", "dfNum 11 uses column 10 (2.98), not 12 (2.91)"},
        {2.56L, 499, 10, "p=0.05", "dfNum 499 uses column 200 (2.56), not 500 (2.55)"},
        {1e6L, 500, 10, "请查F界值表", "dfNum 500 is beyond the table"},
        {1, 1, 1, "p>0.05", "smallest keys"},
    };
    for (const Case& c : cases) EXPECT_EQ(fRangeFromTable(c.F, c.dfNum, c.dfDen), c.range) << c.guards;
}

}  // namespace
}  // namespace tallymere
