/*
 * Compares the variances of two sheet columns by their ratio and reports it with a p range.
 * Gathering yields the two samples or nothing, the analysis describes them and hands their
 * statistics to varianceRatio, and rendering only formats the finished result. The ratio puts the
 * larger variance on top, while the sample rows keep the order in which the columns were chosen.
 * Exact p-values and the interval of the ratio are filled in only when exact_p is set.
 */
#include "stats/ftest.hpp"

#include <algorithm>

#include <boost/math/distributions/fisher_f.hpp>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/critical_tables.hpp"
#include "stats/kernels.hpp"
#include "stats/math_policy.hpp"

namespace tallymere {

namespace rep = report;

// Wraps the grid in a column reader that lives for this call only; the samples are returned by
// value.
std::optional<FTestInput> gatherFTest(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second) {
    GridColumns columns(sheet);
    return gatherFTest(columns, first, second);
}

std::optional<FTestInput> gatherFTest(SheetColumns& sheet, const ColumnChoice& first, const ColumnChoice& second) {
    auto samples = gatherTwoSamples(sheet, first, second);
    if (!samples) return std::nullopt;
    return FTestInput{std::move(samples->first), std::move(samples->second)};
}

long double fTwoSidedP(long double F, int dfNum, int dfDen) {
    const boost::math::fisher_f_distribution<long double, MathPolicy> dist(dfNum, dfDen);
    // Each tail computed directly, so a tiny one keeps its digits.
    const long double lower = finite(boost::math::cdf(dist, finite(F)));
    const long double upper = finite(boost::math::cdf(boost::math::complement(dist, F)));
    // The two tails add up to 1, so the smaller is at most one half and the cap only catches
    // rounding. At F = 1 with equal degrees of freedom both are 0.5 and the result is 1.
    return std::min(2 * std::min(lower, upper), 1.0L);
}

long double fUpperP(long double F, int dfNum, int dfDen) {
    const boost::math::fisher_f_distribution<long double, MathPolicy> dist(dfNum, dfDen);
    return finite(boost::math::cdf(boost::math::complement(dist, finite(F))));
}

FTestResult varianceRatio(const SampleStats& s1, const SampleStats& s2, const DecimalSettings& dec) {
    // Refuses a zero on either side, not just in the divisor, before any ratio is formed.
    if (s1.variance == 0 || s2.variance == 0) throw CheckError("方差=0,不能计算F检验。");
    FTestResult r;
    // The degrees of freedom must follow the variance they belong to. With variances 4 (n = 10)
    // and 9 (n = 16) the second goes on top: F = 2.25, dfNum = 15, dfDen = 9.
    const bool firstOnTop = s1.variance >= s2.variance;
    const SampleStats& top = firstOnTop ? s1 : s2;
    const SampleStats& bottom = firstOnTop ? s2 : s1;
    const long double F = divide(top.variance, bottom.variance);
    r.dfNum = top.n - 1;
    r.dfDen = bottom.n - 1;
    r.F = RoundFloat(dec.test_dec, F);
    // The range, the p-values and the interval all start from the unrounded local F; r.F is for
    // display.
    r.range = fRangeFromTable(F, r.dfNum, r.dfDen);
    if (dec.exact_p) {
        r.exactP = FTestResult::ExactP{roundP(dec.p_dec, fUpperP(F, r.dfNum, r.dfDen)),
                                       roundP(dec.p_dec, fTwoSidedP(F, r.dfNum, r.dfDen)), dec.p_dec};
        r.ratioInterval = roundedEstimate(varianceRatioInterval(F, r.dfNum, r.dfDen), dec.test_dec);
    }
    return r;
}

FTestResult analyseFTest(const FTestInput& in, const DecimalSettings& dec) {
    const SampleStats s1 = describeSample(in.first.values), s2 = describeSample(in.second.values);
    FTestResult r = varianceRatio(s1, s2, dec);
    // varianceRatio leaves the sample rows empty, so they are filled here, after it has accepted
    // the variances.
    r.first = sampleRows(in.first.name, s1, dec.proc_dec);
    r.second = sampleRows(in.second.name, s2, dec.proc_dec);
    return r;
}

namespace {

std::string numbers(std::string_view label, long double v1, long double v2) {
    return rep::sampleRow(label, formatNumber(v1), formatNumber(v2));
}

}  // namespace

std::string renderFTest(const FTestResult& r) {
    const SampleRows &a = r.first, &b = r.second;
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    // The name cells carry no width, unlike the t test reports.
    out << rep::unsizedSampleNamesRow(a.name, b.name);
    // These degrees of freedom belong to the columns as chosen, so they may stand in the reverse
    // order of dfNum and dfDen.
    out << rep::sampleRow("样本量", std::to_string(a.n), std::to_string(b.n)) << numbers("最小值", a.min, b.min)
        << numbers("最大值", a.max, b.max) << numbers("平均值", a.mean, b.mean)
        << rep::sampleRow("自由度", std::to_string(a.n - 1), std::to_string(b.n - 1))
        << numbers("方差", a.variance, b.variance) << numbers("标准差", a.sd, b.sd);
    out << rep::wideTitleRow("F检验(方差比检验)");
    out << rep::sampleSpanRow("F", formatNumber(r.F))
        << rep::sampleSpanRow(rep::tightLine("p值范围") + "(单侧)", r.range);
    if (r.exactP) {
        out << rep::sampleSpanRow("p值(单侧)", rep::pValueHtml(r.exactP->oneSided, r.exactP->p_dec));
        out << rep::sampleSpanRow("p值(双侧)", rep::pValueHtml(r.exactP->twoSided, r.exactP->p_dec));
    }
    if (r.ratioInterval)
        out << rep::sampleSpanRow(
            rep::tightLine("方差比的") + "95%置信区间",
            rep::ratioInterval(formatNumber(r.ratioInterval->lower), formatNumber(r.ratioInterval->upper)));
    return std::move(out).finish();
}

std::optional<std::string> jsfjy(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second,
                                 const DecimalSettings& dec) {
    const std::optional<FTestInput> input = gatherFTest(sheet, first, second);
    if (!input) return std::nullopt;
    return renderFTest(analyseFTest(*input, dec));
}

}  // namespace tallymere
