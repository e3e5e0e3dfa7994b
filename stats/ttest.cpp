#include "stats/ttest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/critical_tables.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace rep = report;

std::vector<long double> readSheetColumn(TextGrid& sheet, int column) {
    if (column < 1 || column >= sheet.ColCount())
        throw CheckError("数据表中没有第" + std::to_string(column) + "列。");
    std::vector<long double> values;
    for (int row = 2; row < sheet.RowCount(); ++row) {
        const std::string& text = sheet.cell(column, row);
        if (text.empty()) break;
        long double value = 0;
        if (!readsAsNumber(text, &value)) {
            sheet.setCell(column, row, "0");
            value = 0;
        }
        values.push_back(value);
    }
    return values;
}

std::string sampleName(const TextGrid& sheet, const ColumnChoice& choice) {
    const std::string& name = sheet.cell(choice.column, 1);
    return name.empty() ? "样本" + choice.pickerText : name;
}

std::string nameMarkup(std::string_view name) {
    std::string out;
    for (char ch : name) {
        if (ch == '<') {
            out += "&lt;";
        } else {
            out += ch;
        }
    }
    return out;
}

SampleStats describeSample(const std::vector<long double>& values) {
    SampleStats s;
    s.n = static_cast<int>(values.size());
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    s.min = *lo;
    s.max = *hi;
    if (s.min == s.max) {
        // Equal values: the mean is that value and there is no spread, even
        // where sum / n would miss the value in the last binary digit.
        s.mean = s.min;
        s.ss = 0;
    } else {
        long double sum = 0;
        for (long double x : values) sum += x;
        s.mean = finite(sum) / s.n;
        long double ss = 0;
        for (long double x : values) ss += (x - s.mean) * (x - s.mean);
        s.ss = finite(ss);
    }
    s.variance = divide(s.ss, s.n - 1);  // one value: 0/0
    s.sd = checkedSqrt(s.variance);
    return s;
}

SampleRows sampleRows(std::string name, const SampleStats& s, int proc_dec) {
    return {std::move(name),
            s.n,
            RoundFloat(proc_dec, s.min),
            RoundFloat(proc_dec, s.max),
            RoundFloat(proc_dec, s.mean),
            RoundFloat(proc_dec, s.variance),
            RoundFloat(proc_dec, s.sd)};
}

namespace {

TSection section(long double t, int df, int test_dec) {
    return {df, RoundFloat(test_dec, t), tRangeFromTable(std::fabs(t), df)};
}

const char* const kZeroSd = "标准差=0,不能计算t检验。";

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

TSection oneSampleT(const SampleStats& s, long double mu0, int test_dec) {
    const long double t = divide(finite(s.mean - mu0), divide(s.sd, std::sqrt(static_cast<long double>(s.n))));
    return section(t, s.n - 1, test_dec);
}

std::pair<TSection, TSection> independentT(const SampleStats& s1, const SampleStats& s2, int test_dec) {
    const long double n1 = s1.n, n2 = s2.n;
    const long double diff = finite(s1.mean - s2.mean);

    const int df = s1.n + s2.n - 2;
    const long double pooled = divide(finite((n1 - 1) * s1.sd * s1.sd + (n2 - 1) * s2.sd * s2.sd), df);
    const long double t = divide(diff, checkedSqrt(finite((1 / n1 + 1 / n2) * pooled)));

    // Satterthwaite's approximation; a constant sample contributes a = 0 or b = 0.
    const long double a = divide(s1.sd * s1.sd, n1), b = divide(s2.sd * s2.sd, n2);
    const long double t2 = divide(diff, checkedSqrt(finite(a + b)));
    const long double dfRaw = divide(finite((a + b) * (a + b)), finite(divide(a * a, n1 - 1) + divide(b * b, n2 - 1)));
    const int df2 = static_cast<int>(RoundFloat(0, dfRaw));  // halves up; lies between min(n) − 1 and n1 + n2 − 2
    return {section(t, df, test_dec), section(t2, df2, test_dec)};
}

TSection pairedT(const std::vector<long double>& x, const std::vector<long double>& y, int test_dec) {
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
    const long double t = divide(mean, divide(sd, std::sqrt(static_cast<long double>(n))));
    return section(t, static_cast<int>(n) - 1, test_dec);
}

std::optional<TTestResult> analyseTTest(TextGrid& sheet, int tjyMode, const ColumnChoice& first,
                                        const ColumnChoice& second, std::string_view testValue,
                                        const DecimalSettings& dec) {
    if (tjyMode != kOneSampleT && tjyMode != kIndependentT && tjyMode != kPairedT) return std::nullopt;
    TTestResult r;
    r.mode = tjyMode;

    if (tjyMode == kOneSampleT) {
        if (testValue.empty()) throw CheckError("请输入检验值");
        long double mu0 = 0;
        if (!readsAsNumber(testValue, &mu0)) throw CheckError("请输入有效检验值");
        const std::vector<long double> x = readSheetColumn(sheet, first.column);
        if (x.empty()) return std::nullopt;
        const SampleStats s = describeSample(x);
        if (s.sd == 0) throw CheckError(kZeroSd);
        r.first = sampleRows(sampleName(sheet, first), s, dec.proc_dec);
        r.test = oneSampleT(s, mu0, dec.test_dec);
        return r;
    }

    const std::vector<long double> x = readSheetColumn(sheet, first.column);
    const std::vector<long double> y = readSheetColumn(sheet, second.column);
    if (x.empty() || y.empty()) return std::nullopt;
    if (tjyMode == kPairedT && x.size() != y.size())
        throw CheckError("两列行数不一致，不能计算配对资料的t检验。");
    const SampleStats s1 = describeSample(x), s2 = describeSample(y);
    if (s1.sd == 0 && s2.sd == 0) throw CheckError(kZeroSd);
    r.first = sampleRows(sampleName(sheet, first), s1, dec.proc_dec);
    r.second = sampleRows(sampleName(sheet, second), s2, dec.proc_dec);
    if (tjyMode == kIndependentT) {
        std::tie(r.test, r.satterthwaite) = independentT(s1, s2, dec.test_dec);
    } else {
        r.test = pairedT(x, y, dec.test_dec);
    }
    return r;
}

namespace {

std::string cell105(std::string_view text) {
    return std::string(rep::kCell105).append(text).append(rep::kCellEnd);
}

std::string count(int n) { return std::to_string(n); }
std::string number(long double x) { return formatNumber(x); }

// "<tr><td width="105">" label "</td><td width="105">" value "</td></tr>"
std::string oneColumnRow(std::string_view label, std::string_view value) {
    return std::string(rep::kRow) + cell105(label) + std::string(rep::kCell105) + std::string(value) +
           std::string(rep::kRowEnd);
}

std::string span3Title(std::string_view title) {
    return std::string(rep::kRow) + std::string(rep::kSpan3) + std::string(title) + std::string(rep::kRowEnd);
}

void twoSampleSection(rep::ReportBuilder& out, const TSection& s, std::string_view statistic) {
    out << sampleSpanRow("自由度", count(s.df)) << sampleSpanRow(statistic, number(s.t)) << sampleSpanRow("p值范围<br>(双侧)", s.range);
}

}  // namespace

std::string sampleRow(std::string_view label, std::string_view v1, std::string_view v2) {
    return std::string(rep::kRow) + cell105(label) + cell105(v1) + std::string(rep::kCell105) + std::string(v2) +
           std::string(rep::kRowEnd);
}

std::string sampleSpanRow(std::string_view label, std::string_view value) {
    return std::string(rep::kRow) + cell105(label) + std::string(rep::kSpan2) + std::string(value) +
           std::string(rep::kRowEnd);
}

std::string renderTTest(const TTestResult& r) {
    rep::ReportBuilder out;
    out << rep::kTableOpen;
    const SampleRows& a = r.first;
    if (r.mode == kOneSampleT) {
        out << rep::kRow << rep::kSpan2 << nameMarkup(a.name) << rep::kRowEnd;
        out << oneColumnRow("样本量", count(a.n)) << oneColumnRow("最小值", number(a.min))
            << oneColumnRow("最大值", number(a.max)) << oneColumnRow("平均值", number(a.mean))
            << oneColumnRow("标准差", number(a.sd));
        out << rep::kRow << rep::kSpan2 << "t检验" << rep::kRowEnd;
        out << oneColumnRow("自由度", count(r.test.df)) << oneColumnRow("t", number(r.test.t))
            << oneColumnRow("p值范围(双侧)", r.test.range);
        return std::move(out).finish();
    }
    const SampleRows& b = r.second;
    out << sampleRow("&nbsp;", nameMarkup(a.name), nameMarkup(b.name));
    out << sampleRow("样本量", count(a.n), count(b.n)) << sampleRow("最小值", number(a.min), number(b.min))
        << sampleRow("最大值", number(a.max), number(b.max)) << sampleRow("平均值", number(a.mean), number(b.mean))
        << sampleRow("标准差", number(a.sd), number(b.sd));
    out << span3Title("t检验");
    twoSampleSection(out, r.test, "t");
    if (r.satterthwaite) {
        out << span3Title("t'检验(Satterthwaite近似法)");
        twoSampleSection(out, *r.satterthwaite, "t'");
    }
    return std::move(out).finish();
}

std::optional<std::string> jstjy(TextGrid& sheet, int tjyMode, const ColumnChoice& first,
                                 const ColumnChoice& second, std::string_view testValue,
                                 const DecimalSettings& dec) {
    const std::optional<TTestResult> r = analyseTTest(sheet, tjyMode, first, second, testValue, dec);
    if (!r) return std::nullopt;
    return renderTTest(*r);
}

}  // namespace tallymere
