#include "stats/ftest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "report/htmlcopy.hpp"

namespace tallymere {
namespace {

using Column = std::vector<std::string>;

// A sheet holding exactly the given columns from C1 on, with no empty row
// below the longest one.
TextGrid sheet(const std::vector<Column>& columns) {
    std::size_t rows = 0;
    for (const Column& c : columns) rows = std::max(rows, c.size());
    TextGrid g(101, 2 + static_cast<int>(rows));
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < columns[c].size(); ++r)
            g.setCell(static_cast<int>(c) + 1, static_cast<int>(r) + 2, columns[c][r]);
    return g;
}

const ColumnChoice C1{1, "C1"}, C2{2, "C2"};
const Column oneToFive = {"1", "2", "3", "4", "5"};

FTestResult analyse(const std::vector<Column>& columns) {
    TextGrid g = sheet(columns);
    return analyseFTest(gatherFTest(g, C1, C2).value(), {});
}

TEST(Jsfjy, WorkedExampleLargerVarianceOnTop) {
    TextGrid g = sheet({oneToFive, {"2", "4", "6", "8", "10"}});
    const std::string W = "<td width=\"105\">";
    EXPECT_EQ(jsfjy(g, C1, C2, {}),
              std::string(report::kHead) + std::string(report::kTableOpen) + "<tr>" + W +
                  "&nbsp;</td><td>样本C1</td><td>样本C2</td></tr>" + "<tr>" + W + "样本量</td>" + W + "5</td>" + W +
                  "5</td></tr>" + "<tr>" + W + "最小值</td>" + W + "1</td>" + W + "2</td></tr>" + "<tr>" + W +
                  "最大值</td>" + W + "5</td>" + W + "10</td></tr>" + "<tr>" + W + "平均值</td>" + W + "3</td>" + W +
                  "6</td></tr>" + "<tr>" + W + "自由度</td>" + W + "4</td>" + W + "4</td></tr>" + "<tr>" + W +
                  "方差</td>" + W + "2.5</td>" + W + "10</td></tr>" + "<tr>" + W + "标准差</td>" + W + "1.58</td>" + W +
                  "3.16</td></tr>" + "<tr><td colspan=\"3\">F检验(方差比检验)</td></tr>" + "<tr>" + W +
                  "F</td><td colspan=\"2\">4</td></tr>" + "<tr>" + W +
                  "p值范围<br>(单侧)</td><td colspan=\"2\">p>0.05</td></tr>" + "</table></body></html>");
}

TEST(Jsfjy, RatioDegreesOfFreedomAndRange) {
    // 500 values of ±1: variance 500/499. Eleven values, nine of them 0 and
    // ±1.395: variance 0.389205. F = 2.5745 lies between the column-200 value
    // 2.56 (p<0.05) and the column-100 value 2.59 at row 10.
    Column wide, narrow(9, "0");
    for (int i = 0; i < 500; ++i) wide.push_back(i % 2 ? "1" : "-1");
    narrow.push_back("1.395");
    narrow.push_back("-1.395");
    Column wider = wide;
    wider.push_back("0");

    struct Case {
        std::vector<Column> columns;
        long double F;
        int dfNum, dfDen;
        const char* range;
        const char* guards;
    } cases[] = {
        {{oneToFive, {"2", "4", "6", "8", "10"}}, 4, 4, 4, "p>0.05", "table value 6.39"},
        {{oneToFive, {"1", "5", "9", "13", "17"}}, 16, 4, 4, "p<0.05", "variance 40 on top"},
        {{{"1", "2", "3"}, {"0", "0", "1", "2", "2"}}, 1, 2, 4, "p>0.05", "equal variances: sample 1 on top"},
        {{{"0", "0", "1", "2", "2"}, {"1", "2", "3"}}, 1, 4, 2, "p>0.05", "equal variances, swapped"},
        {{narrow, wide}, 2.574L, 499, 10, "p<0.05", "dfNum 499 reads column 200"},
        {{narrow, wider}, 2.569L, 500, 10, "请查F界值表", "dfNum 500 is beyond the table"},
    };
    for (const Case& c : cases) {
        const FTestResult r = analyse(c.columns);
        EXPECT_EQ(r.F, c.F) << c.guards;
        EXPECT_EQ(r.dfNum, c.dfNum) << c.guards;
        EXPECT_EQ(r.dfDen, c.dfDen) << c.guards;
        EXPECT_EQ(r.range, c.range) << c.guards;
    }
}

TEST(Jsfjy, ZeroVarianceEmptyColumnAndSingleValue) {
    for (const auto& columns :
         std::vector<std::vector<Column>>{{{"3", "3", "3"}, oneToFive}, {oneToFive, {"1.7", "1.7", "1.7"}}}) {
        TextGrid g = sheet(columns);
        EXPECT_THAT([&] { jsfjy(g, C1, C2, {}); },
                    ::testing::ThrowsMessage<CheckError>(::testing::StrEq("方差=0,不能计算F检验。")))
            << "a constant column was accepted";
    }
    TextGrid empty = sheet({oneToFive, {}});
    EXPECT_THAT(
        [&] { jsfjy(empty, C1, C2, {}); },
        ::testing::ThrowsMessage<CheckError>(::testing::StrEq("C2列没有数值，每列至少需要2个数值才能计算标准差。")));

    TextGrid single = sheet({oneToFive, {"4"}});
    EXPECT_THAT(
        [&] { jsfjy(single, C1, C2, {}); },
        ::testing::ThrowsMessage<CheckError>(::testing::StrEq("C2列只有1个数值，每列至少需要2个数值才能计算标准差。")))
        << "one value gave 浮点运算错误：无效的运算";
}

TEST(Jsfjy, ReadsColumnsLikeTheTTests) {
    TextGrid g = sheet({{"1", "2", "0", "4"}, {"2", "4", "6", "8"}});
    g.setCell(2, 1, "体重");
    const std::string text = report::reportText(*jsfjy(g, C1, C2, {.test_dec = 2, .p_dec = 4, .proc_dec = 3}));
    EXPECT_EQ(text,
              "\t样本C1\t体重\r\n样本量\t4\t4\r\n最小值\t0\t2\r\n最大值\t4\t8\r\n平均值\t1.75\t5\r\n"
              "自由度\t3\t3\r\n方差\t2.917\t6.667\r\n标准差\t1.708\t2.582\r\n\tF检验(方差比检验)\r\n"
              "F\t2.29\r\np值范围(单侧)\tp>0.05\r\n");
}

TEST(ExactResults, TwoSidedPMatchesAnIndependentReference) {
    // Reference: mpmath at 50 digits from the incomplete beta function
    // (tools/exact_p/reference.py); the sleep row is R's var.test on Student's
    // sleep data (datasets::sleep), p-value 0.7427.
    struct Case {
        long double F;
        int dfNum, dfDen;
        long double p;
    } cases[] = {
        {4, 4, 4, 0.208L},
        {16, 4, 4, 0.019947079177691838L},
        {1, 2, 4, 0.88888888888888889L},  // F = 1 with unequal df is not p = 1
        {1, 10, 10, 1},
        {1.2L, 20, 2, 0.89827421428372655L},
        {2.5745L, 499, 10, 0.096521515246002430L},
        {30, 3, 40, 5.0005654757238309e-10L},  // a tiny tail keeps its digits
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(static_cast<double>(fTwoSidedP(c.F, c.dfNum, c.dfDen) / c.p), 1.0, 1e-12)
            << c.F << " " << c.dfNum << " " << c.dfDen;
        // The two-sided p is twice the smaller tail, one of P(F' ≥ F) and its complement.
        if (c.p < 1) {
            const long double upper = fUpperP(c.F, c.dfNum, c.dfDen);
            EXPECT_NEAR(static_cast<double>(2 * std::min(upper, 1 - upper) / c.p), 1.0, 1e-9)
                << c.F << " " << c.dfNum << " " << c.dfDen;
        }
    }

    const Column sleep1 = {"0.7", "-1.6", "-0.2", "-1.2", "-0.1", "3.4", "3.7", "0.8", "0.0", "2.0"};
    const Column sleep2 = {"1.9", "0.8", "1.1", "0.1", "-0.1", "4.4", "5.5", "1.6", "4.6", "3.4"};
    TextGrid g = sheet({sleep1, sleep2});
    const FTestResult r = analyseFTest(gatherFTest(g, C1, C2).value(), {3, 10, 2, true});
    ASSERT_TRUE(r.exactP);
    EXPECT_EQ(r.exactP->twoSided, 0.7427199317L);
}

// The range row is read from the one-sided 5 % table; the exact p shown with
// it is the one-sided P(F' ≥ F), then the two-sided p, both labelled, so
// "p<0.05" never stands above a larger p alone.
TEST(ExactResults, OneSidedPMatchesTheRangeRow) {
    // Variances 15.43 and 3.14: F = 4.909 with df 7, 7, above the one-sided
    // 5 % point 3.787. Reference (mpmath, regularized incomplete beta):
    // P(F' ≥ F) = 0.026154, two-sided 0.052308.
    TextGrid g = sheet({{"1", "9", "2", "8", "3", "10", "0", "7"}, {"4", "5", "6", "5", "4", "6", "8", "2"}});
    DecimalSettings on;
    on.exact_p = true;
    const FTestResult r = analyseFTest(gatherFTest(g, C1, C2).value(), on);
    const std::string text = report::reportText(renderFTest(r));
    EXPECT_NE(text.find("p值范围(单侧)\tp<0.05\r\np值(单侧)\t0.0262\r\np值(双侧)\t0.0523\r\n"), std::string::npos)
        << text;
}

TEST(ExactResults, TheOptionAddsOnlyThePAndIntervalRows) {
    TextGrid g = sheet({oneToFive, {"1", "5", "9", "13", "17"}});
    DecimalSettings on;
    on.exact_p = true;
    const std::string off = jsfjy(g, C1, C2, {}).value(), with = jsfjy(g, C1, C2, on).value();
    // F = 16 with df 4, 4: one-sided 0.009974, two-sided 0.019947 (the reference above).
    // The variance ratio's interval 16/F(0.975; 4, 4) to 16·F(0.975; 4, 4): mpmath
    // (tools/exact_p/noncentral_t_reference.py), 1.66588 to 153.67248.
    const std::string added =
        "<tr><td width=\"105\">p值(单侧)</td><td colspan=\"2\">0.01</td></tr>"
        "<tr><td width=\"105\">p值(双侧)</td><td colspan=\"2\">0.0199</td></tr>"
        "<tr><td width=\"105\">方差比的<br>95%置信区间</td><td colspan=\"2\">1.666-153.672</td></tr>";
    const std::size_t at = with.find(added);
    ASSERT_NE(at, std::string::npos) << with;
    EXPECT_EQ(std::string(with).erase(at, added.size()), off);
    EXPECT_EQ(with.substr(at + added.size()), "</table></body></html>") << "the p rows are not the last rows";
}

}  // namespace
}  // namespace tallymere
