#pragma once
// t tests on columns of the sample data sheet: one-sample, independent
// samples (pooled t together with Satterthwaite's t') and paired samples, with
// p ranges from the t lookup table. Also the reading of a sheet column and the
// descriptive statistics that the F test shares.
//
// The sheet is a TextGrid: row 1 holds the variable names, data start in
// row 2, sample column k (C k) is grid column k.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimals.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// A column chosen in a column picker: the sheet column (1 for C1) and the
// picker's text ("C1"), which names a sample without a variable name.
struct ColumnChoice {
    int column = 1;
    std::string pickerText;
};

// The values of a sheet column: rows 2, 3, ... down to the first empty cell.
// A cell that does not read as a number is rewritten "0" in the sheet and
// counts as 0. A column outside the sheet is a CheckError.
std::vector<long double> readSheetColumn(TextGrid& sheet, int column);

// The column's row-1 text, or "样本" followed by the picker text.
std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice);

// Descriptive statistics of a sample, unrounded.
struct SampleStats {
    int n = 0;
    long double min = 0, max = 0, mean = 0;
    long double ss = 0;        // sum of squared deviations from the mean
    long double variance = 0;  // ss / (n − 1)
    long double sd = 0;        // square root of the variance
};

// Statistics of at least one value. A single value makes the variance 0/0, an
// invalid operation (FloatFault). A sample whose values are all equal has
// ss = 0 exactly, whatever the binary rounding of its mean.
SampleStats describeSample(const std::vector<long double>& values);

// The descriptive rows of one sample in a report: everything rounded to
// proc_dec (the standard deviation from the unrounded variance).
struct SampleRows {
    std::string name;
    int n = 0;
    long double min = 0, max = 0, mean = 0, variance = 0, sd = 0;
};
SampleRows sampleRows(std::string name, const SampleStats& stats, int proc_dec);

// One t section: degrees of freedom, the statistic rounded to test_dec, and
// the p range of its unrounded absolute value.
struct TSection {
    int df = 0;
    long double t = 0;
    std::string range;
};

// The t test modes of the sheet page; any other mode value does nothing.
inline constexpr int kOneSampleT = 1, kIndependentT = 2, kPairedT = 3;

// Everything a t test report shows.
struct TTestResult {
    int mode = kOneSampleT;
    SampleRows first;
    SampleRows second;                    // modes 2 and 3
    TSection test;                        // t
    std::optional<TSection> satterthwaite;  // t', mode 2 only
};

// One-sample t of a column's statistics against mu0.
TSection oneSampleT(const SampleStats& s, long double mu0, int test_dec);
// Pooled t and Satterthwaite's t' (df' rounded to a whole number) of two
// samples; not both standard deviations may be 0.
std::pair<TSection, TSection> independentT(const SampleStats& s1, const SampleStats& s2, int test_dec);
// Paired t of the row-by-row differences x − y (equal lengths). Differences
// that are all the same (to the precision of the data) are refused with
// "两列不能完全相同。".
TSection pairedT(const std::vector<long double>& x, const std::vector<long double>& y, int test_dec);

// The t test of mode tjyMode on the chosen columns of the sheet: nothing for
// an empty column or an unknown mode; the page's messages as CheckError. The
// test value is read in mode 1 only.
std::optional<TTestResult> analyseTTest(TextGrid& sheet, int tjyMode, const ColumnChoice& first,
                                        const ColumnChoice& second, std::string_view testValue,
                                        const DecimalSettings& dec);
std::string renderTTest(const TTestResult& result);

// The t test action of the sheet page: the report, or nothing when there is
// no data (the caller has cleared the report pane first). Non-numeric cells of
// the used columns are left rewritten to "0".
std::optional<std::string> jstjy(TextGrid& sheet, int tjyMode, const ColumnChoice& first,
                                 const ColumnChoice& second, std::string_view testValue,
                                 const DecimalSettings& dec);

// A sample name as report markup: "<" written "&lt;", so a name such as
// "a<b" stays text (the text copy turns it back into "<").
std::string nameMarkup(std::string_view name);

// Rows of the two-sample t and F reports, every cell "<td width="105">":
// a label with one value per sample, and a label with one value spanning
// both sample columns ("<td colspan="2">").
std::string sampleRow(std::string_view label, std::string_view v1, std::string_view v2);
std::string sampleSpanRow(std::string_view label, std::string_view value);

}  // namespace tallymere
