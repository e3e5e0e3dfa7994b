#pragma once
// t tests: one-sample, independent samples (pooled t together with
// Satterthwaite's t') and paired samples, with p ranges from the t lookup
// table. Gather (from the sample data sheet), compute, render: the gather
// step reads the sheet and raises the input messages, the analysis works on
// typed samples, the renderer writes the report.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimals.hpp"
#include "base/errors.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/sample_sheet.hpp"
#include "stats/samples.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// The three t tests.
enum class TTestMode { OneSample = 1, Independent = 2, Paired = 3 };

// The sheet page's mode numbers (tjyMode) of the three tests.
inline constexpr int kOneSampleT = static_cast<int>(TTestMode::OneSample);
inline constexpr int kIndependentT = static_cast<int>(TTestMode::Independent);
inline constexpr int kPairedT = static_cast<int>(TTestMode::Paired);

// The test of a page mode number; nothing for any other number.
std::optional<TTestMode> tTestMode(int tjyMode);

// What a t test runs on.
struct TTestInput {
    TTestMode mode = TTestMode::OneSample;
    long double testValue = 0;  // μ0 of the one-sample test
    Sample first;
    Sample second;  // independent and paired tests; paired: as many values as first
};

// Gathers a t test from the sheet: the test value (one-sample mode, read
// before the column: "请输入检验值" when empty, "请输入有效检验值" when not a
// number) and the chosen columns (the second one in the two-sample modes).
// Nothing when a used column has no value in row 2; paired columns of
// different lengths are refused with "两列行数不一致，不能计算配对资料的t检验。".
std::optional<TTestInput> gatherTTest(SheetColumns& sheet, TTestMode mode, const ColumnChoice& first,
                                      const ColumnChoice& second, std::string_view testValue);
std::optional<TTestInput> gatherTTest(TextGrid& sheet, TTestMode mode, const ColumnChoice& first,
                                      const ColumnChoice& second, std::string_view testValue);

// The exact two-sided p-value of a t statistic and the 95% confidence
// interval of the mean (one sample) or of the mean difference (first sample
// minus second), shown when the user asks for them.
struct TExact {
    long double p = 0;  // from the unrounded t, rounded to p_dec
    long double lower = 0, upper = 0;  // rounded to proc_dec, like the means
    int p_dec = 4;  // the decimals p was rounded to
    // The standardised effect with its interval from the noncentral t
    // distribution, rounded to test_dec: Cohen's d (one sample), Hedges' g
    // (independent samples, pooled t only), d_z (paired samples).
    std::optional<IntervalEstimate> effect;
    bool effectFailed = false;  // its computation failed: the report says so in its place
};

// One t section: degrees of freedom, the statistic rounded to test_dec, the p
// range of its unrounded absolute value, and on request the exact results.
struct TSection {
    int df = 0;
    long double t = 0;
    // From the t table; beyond its last df, read from the p of the t
    // distribution (nothing when that p is exactly 0.05 or 0.01).
    std::optional<std::string> range;
    // Beyond the t table's last df: the two-sided p of the t distribution,
    // rounded to p_dec (shown with the exact results or without them).
    std::optional<long double> pBeyondTable;
    int p_dec = 4;
    std::optional<TExact> exact;
    // Satterthwaite's degrees of freedom before they are made whole, rounded
    // to test_dec (t' only): the exact p and interval of t' use them.
    std::optional<long double> dfUnrounded;
};

// Everything a t test report shows.
struct TTestResult {
    TTestMode mode = TTestMode::OneSample;
    SampleRows first;
    SampleRows second;  // two-sample modes
    TSection test;  // t
    std::optional<TSection> satterthwaite;  // t', independent samples only
    bool fromSummary = false;  // from typed statistics: no minimum and maximum to show
};

// The typed statistics of a t test from summary data: one sample (mean, SD,
// n, μ0), or two independent samples (the second's mean, SD and n too).
struct TTestSummaryInput {
    SampleStats first;
    std::optional<SampleStats> second;
    long double testValue = 0;  // μ0 of the one-sample test
};
// The texts of the summary page and of `ttest summary`, read and checked:
// an empty field is refused naming it ("请输入均数。"), a text that is not a
// number with the parser's conversion error, a standard deviation below 0 with
// "标准差不能为负数，请输入不小于0的标准差。" and a sample size that is not a
// whole number of at least 2 with "样本量应为不小于2的整数，请输入该样本的例数。"
// (the field names carry 1 or 2 with two samples). The second sample is used
// when twoSamples is set or any of its three fields is filled, and then needs
// all three.
struct TTestSummaryTexts {
    std::string mean, sd, n, mean2, sd2, n2, testValue;
    bool twoSamples = false;
};
// The typed fields of a t test from summary statistics.
enum class SummaryField { Mean, Sd, N, Mean2, Sd2, N2, TestValue };
// A refused summary field: the message names it, field() says which it is.
class SummaryFieldError : public CheckError {
public:
    SummaryFieldError(SummaryField field, const std::string& message) : CheckError(message), field_(field) {}
    SummaryField field() const { return field_; }

private:
    SummaryField field_;
};
TTestSummaryInput gatherTTestSummary(const TTestSummaryTexts& texts);
// The t test of summary statistics: the same sections as the sheet's t tests
// on data with those statistics (t against μ0 for one sample, t and t' for
// two), with the same refusals of zero standard deviations (as a
// SummaryFieldError on the first standard deviation).
TTestResult analyseTTestSummary(const TTestSummaryInput& input, const DecimalSettings& dec);

// Two-sided p-value P(|T| ≥ |t|) of Student's t with df degrees of freedom
// (df > 0, not necessarily whole), unrounded.
long double tTwoSidedP(long double t, long double df);
// The 97.5% point of Student's t with df degrees of freedom: the multiplier
// of the standard error in a 95% confidence interval.
long double tQuantile975(long double df);

// One-sample t of a sample's statistics against mu0; with dec.exact_p, the
// exact p and the interval of the mean.
TSection oneSampleT(const SampleStats& s, long double mu0, const DecimalSettings& dec);
// Pooled t and Satterthwaite's t' (df' rounded to a whole number) of two
// samples; not both standard deviations may be 0. With dec.exact_p, the
// pooled interval of the mean difference and Welch's interval, whose p and
// interval use Satterthwaite's unrounded degrees of freedom.
std::pair<TSection, TSection> independentT(const SampleStats& s1, const SampleStats& s2, const DecimalSettings& dec);
// Paired t of the row-by-row differences x − y. Samples of different lengths
// are refused as the gather step refuses them, and differences that are all
// the same (to the precision of the data) with "两列不能完全相同。". With
// dec.exact_p, the exact p and the interval of the mean difference.
TSection pairedT(const std::vector<long double>& x, const std::vector<long double>& y, const DecimalSettings& dec);

// The t test of gathered samples. Refuses constant data with
// "标准差=0,不能计算t检验。" (the sample, or both samples of a two-sample
// test) and paired samples of different lengths as the gather step does; one
// value alone is an invalid operation (FloatFault). A df beyond the t table
// gets its p and range from the t distribution.
TTestResult analyseTTest(const TTestInput& input, const DecimalSettings& dec);
// The t test report of an analysis.
std::string renderTTest(const TTestResult& result);

// The t test action of the sheet page: gather, analyse and render for the
// page's mode number. Nothing for an unknown mode or an empty column (the
// caller has cleared the report pane first). Non-numeric cells of the used
// columns are left rewritten to "0".
std::optional<std::string> jstjy(TextGrid& sheet, int tjyMode, const ColumnChoice& first, const ColumnChoice& second,
                                 std::string_view testValue, const DecimalSettings& dec);

}  // namespace tallymere
