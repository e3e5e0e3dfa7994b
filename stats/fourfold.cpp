#include "stats/fourfold.hpp"

#include <algorithm>
#include <cmath>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"

namespace tallymere {

namespace rep = report;

std::string oddsRatioInterval(long double lnOr, long double se, int test_dec) {
    const long double lower = finite(std::exp(lnOr - 1.96L * se));
    const long double upper = finite(std::exp(lnOr + 1.96L * se));
    return formatNumber(RoundFloat(test_dec, lower)) + "-" + formatNumber(RoundFloat(test_dec, upper));
}

Torrec jsor(const FourFoldCells& t, int test_dec) {
    const long double odds = divide(finite(t.a * t.d), finite(t.b * t.c));
    const long double se = checkedSqrt(divide(1, t.a) + divide(1, t.b) + divide(1, t.c) + divide(1, t.d));
    return {RoundFloat(test_dec, odds), oddsRatioInterval(checkedLog(odds), se, test_dec)};
}

FourFoldResult analyseFourFold(const FourFoldCells& t, const DecimalSettings& dec) {
    if (t.a < 0 || t.b < 0 || t.c < 0 || t.d < 0) throw CheckError("四格表数据不能为负数。");
    FourFoldResult r;
    const long double r1 = t.a + t.b, r2 = t.c + t.d, c1 = t.a + t.c, c2 = t.b + t.d;
    const long double n = finite(r1 + r2);
    r.n = n;
    const long double ta = divide(finite(c1 * r1), n), tb = divide(finite(c2 * r1), n);
    const long double tc = divide(finite(c1 * r2), n), td = divide(finite(c2 * r2), n);
    const long double minT = divide(finite(std::min(r1, r2) * std::min(c1, c2)), n);

    r.smallN = n < 40;
    r.minTBelow1 = minT < 1;
    r.branch = r.smallN || r.minTBelow1 ? FourFoldBranch::Fisher
               : minT >= 5             ? FourFoldBranch::Uncorrected
                                       : FourFoldBranch::Corrected;
    const int tDec = r.branch == FourFoldBranch::Fisher ? dec.test_dec : dec.proc_dec;
    r.expected = {RoundFloat(tDec, ta), RoundFloat(tDec, tb), RoundFloat(tDec, tc), RoundFloat(tDec, td)};

    if (r.branch != FourFoldBranch::Fisher) {
        const long double det = t.a * t.d - t.b * t.c;
        const long double margins = finite(r1 * r2 * c1 * c2);
        // Yates-corrected statistic, deliberately not clamped when |ad − bc| < n/2.
        const long double yates = std::fabs(det) - n / 2;
        const long double chi = RoundFloat(dec.test_dec, divide(finite(det * det * n), margins));
        const long double chic = RoundFloat(dec.test_dec, divide(finite(yates * yates * n), margins));
        r.uncorrected = {chi, kf2p(1, chi, dec.p_dec)};
        r.corrected = {chic, kf2p(1, chic, dec.p_dec)};
    }
    if (n < 1015) {
        const Tfisherrec f = fisher(wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d));
        r.fisherP = Tfisherrec{RoundFloat(dec.p_dec, f.p1), RoundFloat(dec.p_dec, f.p2)};
    }
    if (t.a != 0 && t.b != 0 && t.c != 0 && t.d != 0) r.oddsRatio = jsor(t, dec.test_dec);
    return r;
}

namespace {

std::string expectedCounts(const std::array<long double, 4>& e) {
    return "Ta=" + formatNumber(e[0]) + std::string(rep::kSeparator) + "Tb=" + formatNumber(e[1]) +
           std::string(rep::kBreak) + "Tc=" + formatNumber(e[2]) + std::string(rep::kSeparator) +
           "Td=" + formatNumber(e[3]);
}

std::string section(std::string_view title, const ChiSquareSection& s) {
    return rep::titleRow(title) + rep::labelRow("卡方", formatNumber(s.chi)) +
           rep::labelRow("p(双侧)", formatNumber(s.p)) + rep::pRangeRow(s.p);
}

}  // namespace

std::string renderFourFold(const FourFoldResult& r) {
    rep::ReportBuilder out;
    out << rep::kTableOpen;
    if (r.branch == FourFoldBranch::Fisher) {
        out << rep::titleRow("卡方检验") << rep::titleRow(expectedCounts(r.expected));
        out << rep::kRow << rep::kSpan2;
        if (r.smallN) out << rep::kBlue << "n=" << formatNumber(r.n) << "，n<40" << rep::kFontEnd << rep::kBreak;
        out << (r.minTBelow1 ? "<font color=\"blue\">min(T)<1</font></td></tr>" : "</td></tr>");
        out << rep::titleRow(std::string(rep::kBlue) + "请使用Fisher精确检验法检验" + std::string(rep::kFontEnd));
    } else {
        const bool uncorrectedFirst = r.branch == FourFoldBranch::Uncorrected;
        out << rep::labelRow("自由度", "1");
        out << (uncorrectedFirst ? section("卡方检验", r.uncorrected) : section("卡方检验(校正)", r.corrected));
        out << (uncorrectedFirst ? section("卡方检验(校正)", r.corrected) : section("卡方检验", r.uncorrected));
        out << rep::kRow << rep::kSpan2 << expectedCounts(r.expected) << rep::kBreak << "n=" << formatNumber(r.n)
            << "，n≥40，"
            << (uncorrectedFirst ? "min(T)≥5<br> *建议卡方取非校正值</td></tr>"
                                 : "1≤min(T)<5<br> *建议卡方取校正值</td></tr>");
    }
    if (r.fisherP) {
        out << rep::labelRow("Fisher(双侧)p", formatNumber(r.fisherP->p2));
        out << rep::labelRow("Fisher(单侧)p", formatNumber(r.fisherP->p1));
    }
    if (r.oddsRatio) {
        out << rep::labelRow("OR", formatNumber(r.oddsRatio->orv));
        out << rep::labelRow("OR 95% CI", r.oddsRatio->ci);
    }
    return std::move(out).finish();
}

std::string sgbkf(const FourFoldCells& cells, const DecimalSettings& dec) {
    return renderFourFold(analyseFourFold(cells, dec));
}

FourFoldCells cellsFromCounts(long double n1, long double a, long double n2, long double c) {
    return {a, finite(n1 - a), c, finite(n2 - c)};
}

FourFoldCells cellsFromRates(long double n1, long double rate1, long double n2, long double rate2) {
    const long double a = RoundFloat(0, finite(rate1 * n1 / 100));
    const long double c = RoundFloat(0, finite(rate2 * n2 / 100));
    return {a, finite(n1 - a), c, finite(n2 - c)};
}

std::string emptyReport() { return rep::ReportBuilder().finish(); }

FisherPageResult jszjgl(const FourFoldCells& t, const DecimalSettings& dec) {
    FisherPageResult r;
    r.cells = {wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d)};
    const auto [a, b, c, d] = r.cells;
    r.totals = {a + b, c + d, a + c, b + d, a + b + c + d};
    rep::ReportBuilder out;
    if (r.totals[4] > 1015) {
        out << "Fisher‘s不适合样本量大的计算" << "<br>";
    } else {
        const Tfisherrec f = fisher(a, b, c, d);
        out << rep::kTableOpen << rep::titleRow("Fisher精确检验");
        out << rep::labelRow("p(双侧)", formatNumber(RoundFloat(dec.p_dec, f.p2)));
        out << rep::labelRow("p(单侧)", formatNumber(RoundFloat(dec.p_dec, f.p1)));
    }
    r.report = std::move(out).finish();
    return r;
}

}  // namespace tallymere
