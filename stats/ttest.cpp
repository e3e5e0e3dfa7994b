#include "stats/ttest.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <tuple>

#include <boost/math/distributions/students_t.hpp>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/critical_tables.hpp"
#include "stats/kernels.hpp"
#include "stats/math_policy.hpp"

namespace tallymere {

namespace rep = report;

std::optional<TTestMode> tTestMode(int tjyMode) {
    switch (tjyMode) {
        case kOneSampleT: return TTestMode::OneSample;
        case kIndependentT: return TTestMode::Independent;
        case kPairedT: return TTestMode::Paired;
        default: return std::nullopt;
    }
}

long double tTwoSidedP(long double t, long double df) {
    const boost::math::students_t_distribution<long double, MathPolicy> dist(df);
    // The upper tail at |t|, computed directly rather than as 1 − cdf, keeps
    // its digits when it is tiny.
    const long double p = 2 * boost::math::cdf(boost::math::complement(dist, std::fabs(finite(t))));
    return std::min(finite(p), 1.0L);
}

long double tQuantile975(long double df) {
    const boost::math::students_t_distribution<long double, MathPolicy> dist(df);
    return finite(boost::math::quantile(dist, 0.975L));
}

namespace {

// A section of the unrounded t at whole degrees of freedom df. Its range
// comes from the t table; beyond the table's last df, from the two-sided p
// of the t distribution, which the section then shows. The exact p and
// interval use exactDf, which differs from df only for Satterthwaite's t'.
// The interval is estimate ± t(0.975)·se.
TSection section(long double t, int df, long double exactDf, long double estimate, long double se,
                 const DecimalSettings& dec) {
    TSection s;
    s.df = df;
    s.t = RoundFloat(dec.test_dec, t);
    s.p_dec = dec.p_dec;
    if (df <= tTableLastDf()) {
        s.range = tRangeFromTable(std::fabs(t), df);
    } else {
        const long double p = tTwoSidedP(t, exactDf);
        s.pBeyondTable = roundP(dec.p_dec, p);
        s.range = rep::pRangeHtml(p);
    }
    if (dec.exact_p) {
        const long double halfWidth = finite(tQuantile975(exactDf) * se);
        s.exact =
            TExact{roundP(dec.p_dec, tTwoSidedP(t, exactDf)), RoundFloat(dec.proc_dec, finite(estimate - halfWidth)),
                   RoundFloat(dec.proc_dec, finite(estimate + halfWidth)), dec.p_dec, std::nullopt};
    }
    return s;
}

// The standardised effect of a section with the exact results: an
// unexpected failure of its computation leaves it out with a row saying so,
// and the rest of the report stands.
template <typename Compute>
void addEffect(TSection& s, int test_dec, Compute compute) {
    if (!s.exact) return;
    try {
        s.exact->effect = roundedEstimate(compute(), test_dec);
    } catch (const std::exception&) {
        s.exact->effectFailed = true;
    }
}

const char* const kZeroSd = "标准差=0,不能计算t检验。";

// Paired samples are formed row by row, so they need as many values each.
void requireEqualLengths(const std::vector<long double>& x, const std::vector<long double>& y) {
    if (x.size() != y.size()) throw CheckError("两列行数不一致，不能计算配对资料的t检验。");
}

// True when every difference x[i] − y[i] equals the first one up to the
// rounding of the data themselves: a difference computed in binary carries an
// error of about one unit in the last place of its operands, so 1.1 − 1 and
// 2.1 − 2 count as the same difference.
bool differencesAllEqual(const std::vector<long double>& x, const std::vector<long double>& y) {
    constexpr long double eps = std::numeric_limits<long double>::epsilon();
    const long double d0 = x[0] - y[0], scale0 = std::fabs(x[0]) + std::fabs(y[0]);
    for (std::size_t i = 1; i < x.size(); ++i) {
        const long double scale = scale0 + std::fabs(x[i]) + std::fabs(y[i]);
        if (!(std::fabs((x[i] - y[i]) - d0) <= 2 * eps * scale)) return false;
    }
    return true;
}

}  // namespace

TSection oneSampleT(const SampleStats& s, long double mu0, const DecimalSettings& dec) {
    const long double se = divide(s.sd, std::sqrt(static_cast<long double>(s.n)));
    const long double t = divide(finite(s.mean - mu0), se);
    TSection result = section(t, s.n - 1, s.n - 1, s.mean, se, dec);
    addEffect(result, dec.test_dec, [&] { return cohensD(t, s.n); });
    return result;
}

std::pair<TSection, TSection> independentT(const SampleStats& s1, const SampleStats& s2, const DecimalSettings& dec) {
    const long double n1 = s1.n, n2 = s2.n;
    const long double diff = finite(s1.mean - s2.mean);

    const int df = s1.n + s2.n - 2;
    const long double pooled = divide(finite((n1 - 1) * s1.sd * s1.sd + (n2 - 1) * s2.sd * s2.sd), df);
    const long double se = checkedSqrt(finite((1 / n1 + 1 / n2) * pooled));
    const long double t = divide(diff, se);

    // Satterthwaite's approximation; a constant sample contributes a = 0 or b = 0.
    const long double a = divide(s1.sd * s1.sd, n1), b = divide(s2.sd * s2.sd, n2);
    const long double se2 = checkedSqrt(finite(a + b));
    const long double t2 = divide(diff, se2);
    const long double dfRaw = divide(finite((a + b) * (a + b)), finite(divide(a * a, n1 - 1) + divide(b * b, n2 - 1)));
    const int df2 = static_cast<int>(RoundFloat(0, dfRaw));  // halves up; lies between min(n) − 1 and n1 + n2 − 2
    // The table needs whole degrees of freedom; the exact p and Welch's
    // interval take Satterthwaite's df as they are, as Welch's test defines them.
    TSection welch = section(t2, df2, dfRaw, diff, se2, dec);
    welch.dfUnrounded = RoundFloat(dec.test_dec, dfRaw);
    TSection pooledSection = section(t, df, df, diff, se, dec);
    addEffect(pooledSection, dec.test_dec, [&] { return hedgesG(t, s1.n, s2.n); });
    return {std::move(pooledSection), std::move(welch)};
}

TSection pairedT(const std::vector<long double>& x, const std::vector<long double>& y, const DecimalSettings& dec) {
    requireEqualLengths(x, y);
    if (x.empty()) throw FloatFault(FaultKind::InvalidOperation);  // the mean difference of nothing
    if (differencesAllEqual(x, y)) throw CheckError("两列不能完全相同。");
    const std::size_t n = x.size();
    long double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] - y[i];
    const long double mean = finite(sum) / static_cast<long double>(n);
    // Deviations from the mean difference: never negative, unlike
    // Σd² − (Σd)²/n, which can cancel below zero.
    long double ss = 0;
    for (std::size_t i = 0; i < n; ++i) ss += (x[i] - y[i] - mean) * (x[i] - y[i] - mean);
    const long double sd = checkedSqrt(divide(finite(ss), static_cast<long double>(n - 1)));
    const long double se = divide(sd, std::sqrt(static_cast<long double>(n)));
    const long double t = divide(mean, se);
    const int df = static_cast<int>(n) - 1;
    TSection result = section(t, df, df, mean, se, dec);
    addEffect(result, dec.test_dec, [&] { return cohensD(t, static_cast<int>(n)); });
    return result;
}

std::optional<TTestInput> gatherTTest(TextGrid& sheet, TTestMode mode, const ColumnChoice& first,
                                      const ColumnChoice& second, std::string_view testValue) {
    GridColumns columns(sheet);
    return gatherTTest(columns, mode, first, second, testValue);
}

std::optional<TTestInput> gatherTTest(SheetColumns& sheet, TTestMode mode, const ColumnChoice& first,
                                      const ColumnChoice& second, std::string_view testValue) {
    TTestInput input;
    input.mode = mode;
    if (mode == TTestMode::OneSample) {
        if (testValue.empty()) throw CheckError("请输入检验值");
        if (!readsAsNumber(testValue, &input.testValue)) throw CheckError("请输入有效检验值");
        input.first = gatherSample(sheet, first);
        if (input.first.values.empty()) return std::nullopt;
        return input;
    }
    auto samples = gatherTwoSamples(sheet, first, second);
    if (!samples) return std::nullopt;
    if (mode == TTestMode::Paired) requireEqualLengths(samples->first.values, samples->second.values);
    input.first = std::move(samples->first);
    input.second = std::move(samples->second);
    return input;
}

TTestResult analyseTTest(const TTestInput& in, const DecimalSettings& dec) {
    TTestResult r;
    r.mode = in.mode;
    if (in.mode == TTestMode::OneSample) {
        const SampleStats s = describeSample(in.first.values);
        if (s.sd == 0) throw CheckError(kZeroSd);
        r.first = sampleRows(in.first.name, s, dec.proc_dec);
        r.test = oneSampleT(s, in.testValue, dec);
        return r;
    }
    if (in.mode == TTestMode::Paired) requireEqualLengths(in.first.values, in.second.values);
    const SampleStats s1 = describeSample(in.first.values), s2 = describeSample(in.second.values);
    if (s1.sd == 0 && s2.sd == 0) throw CheckError(kZeroSd);
    r.first = sampleRows(in.first.name, s1, dec.proc_dec);
    r.second = sampleRows(in.second.name, s2, dec.proc_dec);
    if (in.mode == TTestMode::Independent) {
        std::tie(r.test, r.satterthwaite) = independentT(s1, s2, dec);
    } else {
        r.test = pairedT(in.first.values, in.second.values, dec);
    }
    return r;
}

namespace {

// A typed field of the summary page: its text read as a number, or the
// request to fill it in.
long double summaryField(const std::string& text, SummaryField field, const std::string& name) {
    if (text.find_first_not_of(" \t") == std::string::npos) throw SummaryFieldError(field, "请输入" + name + "。");
    return parseNumber(text);
}

// One sample's three fields; `second` picks the fields of the second sample,
// `suffix` is what the messages add to the field names ("", "1" or "2").
SampleStats summaryStats(const std::string& meanText, const std::string& sdText, const std::string& nText, bool second,
                         const std::string& suffix) {
    const SummaryField meanField = second ? SummaryField::Mean2 : SummaryField::Mean;
    const SummaryField sdField = second ? SummaryField::Sd2 : SummaryField::Sd;
    const SummaryField nField = second ? SummaryField::N2 : SummaryField::N;
    SampleStats s;
    s.mean = finite(summaryField(meanText, meanField, "均数" + suffix));
    s.sd = finite(summaryField(sdText, sdField, "标准差" + suffix));
    const long double n = summaryField(nText, nField, "样本量" + suffix);
    if (s.sd < 0) throw SummaryFieldError(sdField, "标准差" + suffix + "不能为负数，请输入不小于0的标准差。");
    if (!(n >= 2 && n == std::floor(n) && n <= std::numeric_limits<int>::max()))
        throw SummaryFieldError(nField, "样本量" + suffix + "应为不小于2的整数，请输入该样本的例数。");
    s.n = static_cast<int>(n);
    s.variance = finite(s.sd * s.sd);
    s.ss = finite(s.variance * (n - 1));
    return s;
}

}  // namespace

TTestSummaryInput gatherTTestSummary(const TTestSummaryTexts& t) {
    TTestSummaryInput in;
    const bool two = t.twoSamples || !(t.mean2.empty() && t.sd2.empty() && t.n2.empty());
    in.first = summaryStats(t.mean, t.sd, t.n, false, two ? "1" : "");
    if (two) {
        in.second = summaryStats(t.mean2, t.sd2, t.n2, true, "2");
    } else {
        if (t.testValue.empty()) throw SummaryFieldError(SummaryField::TestValue, "请输入检验值");
        in.testValue = finite(parseNumber(t.testValue));
    }
    return in;
}

TTestResult analyseTTestSummary(const TTestSummaryInput& in, const DecimalSettings& dec) {
    TTestResult r;
    r.fromSummary = true;
    const auto rows = [&](const char* name, const SampleStats& s) {
        SampleRows out = sampleRows(name, s, dec.proc_dec);
        out.min = out.max = 0;
        return out;
    };
    if (!in.second) {
        r.mode = TTestMode::OneSample;
        if (in.first.sd == 0) throw SummaryFieldError(SummaryField::Sd, kZeroSd);
        r.first = rows("样本", in.first);
        r.test = oneSampleT(in.first, in.testValue, dec);
        return r;
    }
    r.mode = TTestMode::Independent;
    if (in.first.sd == 0 && in.second->sd == 0) throw SummaryFieldError(SummaryField::Sd, kZeroSd);
    r.first = rows("样本1", in.first);
    r.second = rows("样本2", *in.second);
    std::tie(r.test, r.satterthwaite) = independentT(in.first, *in.second, dec);
    return r;
}

namespace {

std::string count(int n) { return std::to_string(n); }
std::string number(long double x) { return formatNumber(x); }

// The labels of the exact rows; the interval is of the mean in the one-sample
// report and of the mean difference (first sample minus second) in the others.
const char* const kExactPLabel = "p值(双侧)";
std::string intervalLabel(TTestMode mode) {
    return rep::tightLine(mode == TTestMode::OneSample ? "均数的" : "差值的") + "95%置信区间";
}

// The label of the standardised effect of a test.
std::string effectLabel(TTestMode mode) {
    switch (mode) {
        case TTestMode::OneSample: return "效应量Cohen's d";
        case TTestMode::Independent: return "效应量Hedges' g";
        case TTestMode::Paired: break;
    }
    return "效应量d<sub>z</sub>";
}

// The rows of a section after its statistic: the range (absent only beyond
// the t table with the exact results asked for), then the exact p and the
// interval when asked for. `row` writes a label and its value.
// The note of a section beyond the t table's last df.
std::string beyondTableNote() {
    return rep::blue("t界值表的自由度到" + std::to_string(tTableLastDf()) + "为止，p值和p值范围由t分布算出");
}

template <typename Row, typename Note>
void resultRows(rep::ReportBuilder& out, const TSection& s, TTestMode mode, std::string_view rangeLabel, Row row,
                Note note) {
    if (s.range) out << row(rangeLabel, *s.range);
    if (s.pBeyondTable && !s.exact) out << row(kExactPLabel, rep::pValueHtml(*s.pBeyondTable, s.p_dec));
    if (s.exact) {
        out << row(kExactPLabel, rep::pValueHtml(s.exact->p, s.exact->p_dec));
        out << row(intervalLabel(mode), rep::interval(number(s.exact->lower), number(s.exact->upper)));
        if (const std::optional<IntervalEstimate>& e = s.exact->effect) {
            out << row(effectLabel(mode), number(e->value));
            out << row(rep::tightLine("效应量的") + "95%置信区间", rep::interval(number(e->lower), number(e->upper)));
        }
        if (s.exact->effectFailed) out << note("无法给出：" + std::string(effectLabel(mode)));
    }
    if (s.pBeyondTable) out << note(beyondTableNote());
}

void twoSampleSection(rep::ReportBuilder& out, const TSection& s, TTestMode mode, std::string_view statistic) {
    out << rep::sampleSpanRow("自由度", count(s.df)) << rep::sampleSpanRow(statistic, number(s.t));
    resultRows(out, s, mode, rep::tightLine("p值范围") + "(双侧)", rep::sampleSpanRow, rep::wideTitleRow);
}

}  // namespace

std::string renderTTest(const TTestResult& r) {
    rep::ReportBuilder out = rep::ReportBuilder::withTable();
    const SampleRows& a = r.first;
    if (r.mode == TTestMode::OneSample) {
        out << rep::titleRow(rep::nameMarkup(a.name));
        out << rep::oneSampleRow("样本量", count(a.n));
        if (!r.fromSummary)
            out << rep::oneSampleRow("最小值", number(a.min)) << rep::oneSampleRow("最大值", number(a.max));
        out << rep::oneSampleRow("平均值", number(a.mean)) << rep::oneSampleRow("标准差", number(a.sd));
        out << rep::titleRow("t检验");
        out << rep::oneSampleRow("自由度", count(r.test.df)) << rep::oneSampleRow("t", number(r.test.t));
        resultRows(out, r.test, r.mode, "p值范围(双侧)", rep::oneSampleRow, rep::titleRow);
        return std::move(out).finish();
    }
    const SampleRows& b = r.second;
    out << rep::sampleNamesRow(a.name, b.name);
    out << rep::sampleRow("样本量", count(a.n), count(b.n));
    if (!r.fromSummary)
        out << rep::sampleRow("最小值", number(a.min), number(b.min))
            << rep::sampleRow("最大值", number(a.max), number(b.max));
    out << rep::sampleRow("平均值", number(a.mean), number(b.mean))
        << rep::sampleRow("标准差", number(a.sd), number(b.sd));
    out << rep::wideTitleRow("t检验");
    twoSampleSection(out, r.test, r.mode, "t");
    if (r.satterthwaite) {
        out << rep::wideTitleRow("t'检验(Satterthwaite近似法)");
        twoSampleSection(out, *r.satterthwaite, r.mode, "t'");
    }
    return std::move(out).finish();
}

std::optional<std::string> jstjy(TextGrid& sheet, int tjyMode, const ColumnChoice& first, const ColumnChoice& second,
                                 std::string_view testValue, const DecimalSettings& dec) {
    const std::optional<TTestMode> mode = tTestMode(tjyMode);
    if (!mode) return std::nullopt;
    const std::optional<TTestInput> input = gatherTTest(sheet, *mode, first, second, testValue);
    if (!input) return std::nullopt;
    return renderTTest(analyseTTest(*input, dec));
}

}  // namespace tallymere
