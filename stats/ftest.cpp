#include "stats/ftest.hpp"

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/critical_tables.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace rep = report;

FTestResult varianceRatio(const SampleStats& s1, const SampleStats& s2, int test_dec) {
    if (s1.variance == 0 || s2.variance == 0) throw CheckError("方差=0,不能计算F检验。");
    FTestResult r;
    const bool firstOnTop = s1.variance >= s2.variance;
    const SampleStats& top = firstOnTop ? s1 : s2;
    const SampleStats& bottom = firstOnTop ? s2 : s1;
    const long double F = divide(top.variance, bottom.variance);
    r.dfNum = top.n - 1;
    r.dfDen = bottom.n - 1;
    r.F = RoundFloat(test_dec, F);
    r.range = fRangeFromTable(F, r.dfNum, r.dfDen);
    return r;
}

std::optional<FTestResult> analyseFTest(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second,
                                        const DecimalSettings& dec) {
    const std::vector<long double> x = readSheetColumn(sheet, first.column);
    const std::vector<long double> y = readSheetColumn(sheet, second.column);
    if (x.empty() || y.empty()) return std::nullopt;
    const SampleStats s1 = describeSample(x), s2 = describeSample(y);
    FTestResult r = varianceRatio(s1, s2, dec.test_dec);
    r.first = sampleRows(sampleName(sheet, first), s1, dec.proc_dec);
    r.second = sampleRows(sampleName(sheet, second), s2, dec.proc_dec);
    return r;
}

namespace {

std::string numbers(std::string_view label, long double v1, long double v2) {
    return sampleRow(label, formatNumber(v1), formatNumber(v2));
}

}  // namespace

std::string renderFTest(const FTestResult& r) {
    const SampleRows &a = r.first, &b = r.second;
    rep::ReportBuilder out;
    out << rep::kTableOpen;
    // The name cells carry no width, unlike the t test reports.
    out << rep::kRow << rep::kCell105 << "&nbsp;" << rep::kCellEnd << rep::kCell << nameMarkup(a.name) << rep::kCellEnd << rep::kCell
        << nameMarkup(b.name) << rep::kRowEnd;
    out << sampleRow("样本量", std::to_string(a.n), std::to_string(b.n)) << numbers("最小值", a.min, b.min)
        << numbers("最大值", a.max, b.max) << numbers("平均值", a.mean, b.mean)
        << sampleRow("自由度", std::to_string(a.n - 1), std::to_string(b.n - 1))
        << numbers("方差", a.variance, b.variance) << numbers("标准差", a.sd, b.sd);
    out << rep::kRow << rep::kSpan3 << "F检验(方差比检验)" << rep::kRowEnd;
    out << sampleSpanRow("F", formatNumber(r.F)) << sampleSpanRow("p值范围", r.range);
    return std::move(out).finish();
}

std::optional<std::string> jsfjy(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second,
                                 const DecimalSettings& dec) {
    const std::optional<FTestResult> r = analyseFTest(sheet, first, second, dec);
    if (!r) return std::nullopt;
    return renderFTest(*r);
}

}  // namespace tallymere
