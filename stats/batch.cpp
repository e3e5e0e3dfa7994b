#include "stats/batch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <cmath>
#include <vector>

#include "report/document.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "stats/checked.hpp"
#include "stats/fourfold.hpp"
#include "stats/fourfold_effects.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace {

// The range word of an unrounded p-value.
std::string rangeWord(long double p) { return report::pRangePlain(p).value_or(std::string()); }

// A p-value as a batch row shows it: rounded (roundP) for its text, and a
// value the range word is read from (the unrounded p, or any value with the
// same word).
struct ShownP {
    long double shown = 1, unrounded = 1;
};

// True when a p within [low, high] could be 0.01 or 0.05 up to the range
// words' tie tolerance, or lie on either side of one of them.
bool nearRangeEdge(double low, double high) {
    for (double edge : {0.01, 0.05}) {
        const double tolerance = edge * static_cast<double>(report::kPRangeTieTolerance);
        if (low <= edge + tolerance && edge - tolerance <= high) return true;
    }
    return false;
}

// A p-value known only within ±error, as the batch texts show it: a value
// that gives the same p text (report::pValueText) as roundP(p_dec, p) and the
// same range word as every p in that range, or nothing when they differ.
std::optional<ShownP> shownP(BoundedValue p, int p_dec) {
    static constexpr std::array<double, 13> kScale{1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    if (p_dec < 0 || p_dec >= static_cast<int>(kScale.size())) return std::nullopt;
    // RoundFloat keeps floor(x · 10^p_dec + 1/2) units of the last place, x
    // being the 15-digit decimal of p (within 5e-15 of p, relatively) or, at
    // 0 places, p itself. `slack` covers that decimal and the rounding of
    // this arithmetic (a few units of 1e-16): when both ends of the range,
    // widened by it, keep the same units, every p in it does.
    constexpr double slack = 1e-14;
    const double scale = kScale[static_cast<std::size_t>(p_dec)];
    const double low = (p.value - p.error) * (1 - slack), high = (p.value + p.error) * (1 + slack);
    const double units = std::floor(low * scale + 0.5);
    if (units != std::floor(high * scale + 0.5)) return std::nullopt;
    // The range word is that of the unrounded p, which changes at 0.01 and 0.05.
    if (nearRangeEdge(low, high)) return std::nullopt;
    const long double unrounded = p.value;
    if (units > 0) return ShownP{decimalValue(static_cast<std::uint64_t>(units), -p_dec), unrounded};  // as RoundFloat
    // A p that rounds to 0 stays unrounded (roundP): shown as "<0.0001" (below
    // half a unit of the last place).
    if (!(high < 0.5 / scale)) return std::nullopt;
    return ShownP{unrounded, unrounded};
}

// kf2p(1, chi, p_dec) as the batch texts show it. A statistic so large that
// its p certainly rounds to 0 and lies below 0.01 shows "<0.0001" and
// "p<0.01" whatever its exact value; a stand-in with those texts saves the
// incomplete gamma function then. With one degree of freedom
// p = Q(1/2, chi/2) = erfc(√(chi/2)) <= e^(−chi/2), so p lies below
// `limit` once chi > −2 ln(limit); the limit keeps 1 % from the edge of
// both texts, far more than the error of either computation.
ShownP shownChiSquareP(long double chi, int p_dec) {
    struct Cut {
        long double limit, chi;
    };
    static const auto kCuts = [] {
        std::array<Cut, 11> cuts{};
        for (std::size_t d = 0; d < cuts.size(); ++d) {
            cuts[d].limit = std::min(0.5L * std::pow(10.0L, -static_cast<int>(d)), 0.01L) / 1.01L;
            cuts[d].chi = -2 * std::log(cuts[d].limit);
        }
        return cuts;
    }();
    const auto d = static_cast<std::size_t>(p_dec);
    if (d < kCuts.size() && chi > kCuts[d].chi) return {kCuts[d].limit, kCuts[d].limit};
    const long double p = chiSquareTail(1, chi);
    return {roundP(p_dec, p), p};
}

// Fisher's p-values as the batch rules show them: from the quick estimate
// where every value within its bound shows the same text and range word
// (shownP), otherwise from fisher().
struct ShownFisher {
    ShownP p1, p2;
};
ShownFisher shownFisher(const FourFoldCells& t, int p_dec) {
    const long long a = wholeCount(t.a), b = wholeCount(t.b), c = wholeCount(t.c), d = wholeCount(t.d);
    if (const std::optional<FisherEstimate> e = fisherEstimate(a, b, c, d)) {
        const std::optional<ShownP> p1 = shownP(e->p1, p_dec), p2 = shownP(e->p2, p_dec);
        if (p1 && p2) return {*p1, *p2};
    }
    const Tfisherrec f = fisher(a, b, c, d);
    return {{roundP(p_dec, f.p1), f.p1}, {roundP(p_dec, f.p2), f.p2}};
}

}  // namespace

BatchTexts jssgbkf(const FourFoldCells& t, const DecimalSettings& dec) {
    BatchTexts out;
    const FourFoldMargins m = fourFoldMargins(t);
    const long double minT = smallestExpected(m);
    const FourFoldBranch branch = fourFoldBranch(m.n, minT);
    if (branch == FourFoldBranch::Fisher) {
        out[0] = expectedBelowOne(minT) ? "T<1" : "n<40";
    } else {
        const bool corrected = branch == FourFoldBranch::Corrected;
        // The p-value is that of the statistic as shown.
        const long double chi = RoundFloat(dec.test_dec, fourFoldChiSquare(t, m, corrected));
        const ShownP p = shownChiSquareP(chi, dec.p_dec);
        out[0] = formatNumber(chi) + (corrected ? "(校正)" : "");
        out[1] = report::pValueText(p.shown, dec.p_dec);
        out[2] = rangeWord(p.unrounded);
    }
    out[3] = report::pValueText(shownFisher(t, dec.p_dec).p2.shown, dec.p_dec);
    return out;
}

BatchTexts jspdzlkf(const FourFoldCells& t, const DecimalSettings& dec) {
    BatchTexts out;
    if (discordantPairs(t) == 0) {
        // No discordant pairs: a valid table without a McNemar statistic.
        // Kappa is still shown where it is defined (not all subjects in one cell).
        const FourFoldMargins m = fourFoldMargins(t);
        const long double chance = finite(m.r1 * m.c1 + m.r2 * m.c2);
        if (m.n != 0 && chance != finite(m.n * m.n))
            out[3] = formatNumber(RoundFloat(dec.test_dec, fourFoldKappa(t, m)));
        return out;
    }
    const bool corrected = mcNemarCorrectionAdvised(discordantPairs(t));
    const long double chi = RoundFloat(dec.test_dec, mcNemarChiSquare(t, corrected));
    const ShownP p = shownChiSquareP(chi, dec.p_dec);
    out[0] = formatNumber(chi) + (corrected ? "(校正)" : "");
    out[1] = report::pValueText(p.shown, dec.p_dec);
    out[2] = rangeWord(p.unrounded);
    out[3] = formatNumber(RoundFloat(dec.test_dec, fourFoldKappa(t, fourFoldMargins(t))));
    return out;
}

BatchTexts jsqqglkf(const FourFoldCells& t, const DecimalSettings& dec) {
    BatchTexts out;
    const ShownFisher f = shownFisher(t, dec.p_dec);
    out[0] = report::pValueText(f.p2.shown, dec.p_dec);
    out[1] = rangeWord(f.p2.unrounded);
    out[2] = report::pValueText(f.p1.shown, dec.p_dec);
    out[3] = rangeWord(f.p1.unrounded);
    return out;
}

BatchExact batchFisherExact(const FourFoldCells& t, const DecimalSettings& dec) {
    BatchExact out;
    out.p_dec = dec.p_dec;
    const FourFoldEffects e = fourFoldEffects(t, dec, FourFoldEffectSet::FisherOnly);
    if (e.conditionalOr) {
        out.oddsRatio = e.conditionalOr->value;
        out.lower = e.conditionalOr->lower;
        out.upper = e.conditionalOr->upper;
    }
    if (e.fisher) out.midP = e.fisher->midP;
    return out;
}

const std::array<std::string_view, 3>& batchExactTitles() {
    static const std::array<std::string_view, 3> titles{"条件MLE OR", "OR 95% CI(精确)", "mid-P(双侧)"};
    return titles;
}

BatchTexts applyBatchRule(BatchRule rule, const FourFoldCells& cells, const DecimalSettings& dec) {
    switch (rule) {
        case BatchRule::ChiSquare: return jssgbkf(cells, dec);
        case BatchRule::McNemar: return jspdzlkf(cells, dec);
        case BatchRule::Fisher: break;
    }
    return jsqqglkf(cells, dec);
}

const std::array<std::string_view, 4>& batchTitles(BatchRule rule) {
    static const std::array<std::string_view, 4> chiSquare{"卡方值", "p值", "p值范围", "Fisher"};
    static const std::array<std::string_view, 4> mcNemar{"卡方值", "p值", "p值范围", "Kappa"};
    static const std::array<std::string_view, 4> exact{"双侧p值", "双侧p值范围", "单侧p值", "单侧p值范围"};
    switch (rule) {
        case BatchRule::ChiSquare: return chiSquare;
        case BatchRule::McNemar: return mcNemar;
        case BatchRule::Fisher: break;
    }
    return exact;
}

// ---------------------------------------------------------------------------
// The batch window's grids and run.

namespace {

constexpr int kGroupCol = 0, kLabelCol = 1, kVar1Col = 2, kVar2Col = 3, kTotalCol = 4, kFirstResultCol = 5;

bool blank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

// A cell counts as filled when anything but blanks and control characters is left.
bool filled(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) { return !blank(ch); });
}

void writeResultRow(TextGrid& result, int row, const char* label, long double left, long double right) {
    result.setCell(kLabelCol, row, label);
    result.setCell(kVar1Col, row, formatNumber(left));
    result.setCell(kVar2Col, row, formatNumber(right));
    result.setCell(kTotalCol, row, formatNumber(finite(left + right)));
}

}  // namespace

TextGrid batchInputGrid() {
    TextGrid input(4, kBatchInputRows + 1, 0, 1);
    input.setCell(kGroupCol, 0, "组数");
    input.setCell(kVar1Col, 0, "变量1");
    input.setCell(kVar2Col, 0, "变量2");
    labelBatchInput(input);
    input.setFocus(kVar1Col, 1);
    return input;
}

void labelBatchInput(TextGrid& input) {
    for (int row = 1; row + 1 < input.RowCount(); row += 2) {
        input.setCell(kGroupCol, row, std::to_string(row / 2 + 1));
        input.setCell(kLabelCol, row, "1");
        input.setCell(kLabelCol, row + 1, "2");
    }
}

BatchPaste pasteBatchInput(TextGrid& input, std::string_view text, PasteRule rule) {
    BatchPaste paste;
    paste.firstRow = std::max(input.Row(), 1);
    const std::vector<std::string_view> lines = pasteLines(text);
    std::vector<std::vector<std::string>> tables;
    // Block text copied from this program's grids is pasted back cell by cell.
    bool fourFields = rule == PasteRule::Text;
    for (std::string_view line : lines) {
        if (!fourFields) break;
        if (!filled(line)) continue;
        std::vector<std::string> fields;
        std::string field;
        PasteFieldCursor cursor(line, rule);
        while (fields.size() <= 4 && cursor.next(field)) fields.push_back(field);
        if (fields.size() != 4 ||
            !std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return readsAsNumber(f); })) {
            fourFields = false;
            break;
        }
        tables.push_back(std::move(fields));
    }
    if (fourFields && !tables.empty()) {
        // Table k fills rows 2k − 1 and 2k; the paste starts with the focused cell's table.
        const int firstTable = (paste.firstRow + 1) / 2;
        const int room = std::max((input.RowCount() - 1) / 2 - firstTable + 1, 0);
        paste.asTables = true;
        paste.lines = static_cast<int>(tables.size());
        paste.linesKept = std::min(paste.lines, room);
        paste.firstRow = 2 * firstTable - 1;
        for (int i = 0; i < paste.linesKept; ++i) {
            const auto& t = tables[static_cast<std::size_t>(i)];
            const int row = 2 * (firstTable + i) - 1;
            input.setCell(kVar1Col, row, t[0]);
            input.setCell(kVar2Col, row, t[1]);
            input.setCell(kVar1Col, row + 1, t[2]);
            input.setCell(kVar2Col, row + 1, t[3]);
        }
        return paste;
    }
    paste.lines = static_cast<int>(lines.size());
    paste.linesKept = std::min(paste.lines, input.RowCount() - paste.firstRow);
    const int columns = input.ColCount() - input.Col();
    for (int i = 0; i < paste.linesKept && !paste.fieldsDropped; ++i) {
        PasteFieldCursor cursor(lines[static_cast<std::size_t>(i)], rule);
        std::string field;
        int count = 0;
        while (cursor.next(field))
            if (++count > columns && filled(field)) paste.fieldsDropped = true;
    }
    StringGridPasteText(input, text, rule);
    return paste;
}

std::optional<std::string> batchPasteMessage(const BatchPaste& p) {
    const std::string limit = "输入表格最多容纳" + std::to_string(kBatchInputRows / 2) + "组四格表";
    std::string message;
    if (p.asTables && p.linesKept < p.lines)
        message = "粘贴的数据有" + std::to_string(p.lines) + "组四格表（每行一组），从第" +
                  std::to_string((p.firstRow + 1) / 2) + "组起只保留了" + std::to_string(p.linesKept) + "组，其余" +
                  std::to_string(p.lines - p.linesKept) + "组没有粘贴（" + limit + "）。";
    if (!p.asTables && p.linesKept < p.lines)
        message = "粘贴的数据有" + std::to_string(p.lines) + "行，从第" + std::to_string(p.firstRow) + "行起只保留了" +
                  std::to_string(p.linesKept) + "行，其余" + std::to_string(p.lines - p.linesKept) + "行没有粘贴（" +
                  limit + "，每组两行）。";
    if (p.fieldsDropped)
        message +=
            "每行只有变量1、变量2两列，多出的数据没有粘贴；每行四个数值 a b c d 的数据会按一行一组粘贴成四格表。";
    if (message.empty()) return std::nullopt;
    return message;
}

TextGrid batchResultGrid() {
    TextGrid result(9, kBatchResultRows + 1, 0, 1);
    const char* titles[] = {"组数", "", "变量1", "变量2", "合计", "卡方值", "p值", "p值范围", "Fisher"};
    for (int col = 0; col < 9; ++col) result.setCell(col, 0, titles[col]);
    return result;
}

namespace {

// The counts the batch window refuses: a negative count, which no rule
// guards against. Fractional counts are rounded by Fisher's rule
// (wholeCount), as the command line's batch and the Fisher page do.
void checkCounts(const FourFoldCells& t, const std::array<std::string, 4>& texts) {
    const long double values[] = {t.a, t.b, t.c, t.d};
    for (std::size_t i = 0; i < 4; ++i)
        if (values[i] < 0) throw CheckError(quoteInput(texts[i]) + "是负数，" + kNegativeFourFoldCell);
}

// Table k from input rows 2k − 1 and 2k into result rows 3k − 2 to 3k.
void computeTable(BatchRule rule, TextGrid& input, TextGrid& result, int k, const DecimalSettings& dec, bool checked) {
    const int row = 2 * k;
    for (int r : {row - 1, row})
        for (int c : {kVar1Col, kVar2Col})
            if (input.cell(c, r).empty()) input.setCell(c, r, "0");
    const std::array<std::string, 4> texts{input.cell(kVar1Col, row - 1), input.cell(kVar2Col, row - 1),
                                           input.cell(kVar1Col, row), input.cell(kVar2Col, row)};
    const FourFoldCells t{parseNumber(texts[0]), parseNumber(texts[1]), parseNumber(texts[2]), parseNumber(texts[3])};
    if (checked) checkCounts(t, texts);

    const int top = 3 * k - 2;
    result.setCell(kGroupCol, top, std::to_string(k));
    writeResultRow(result, top, "1", t.a, t.b);
    writeResultRow(result, top + 1, "2", t.c, t.d);
    writeResultRow(result, top + 2, "合计", finite(t.a + t.c), finite(t.b + t.d));

    BatchTexts results = applyBatchRule(rule, t, dec);
    // The window says why a McNemar row has no statistic (the paired page's
    // explanation, shortened to fit the cell); the command line leaves it empty.
    if (rule == BatchRule::McNemar && results[0].empty()) results[0] = kNoDiscordantPairsNote;
    for (int i = 0; i < 4; ++i) result.setCell(kFirstResultCol + i, top + 2, results[static_cast<std::size_t>(i)]);
}

std::string groupMessage(int k, const char* what) { return "第" + std::to_string(k) + "组数据：" + what; }

int runTables(BatchRule rule, TextGrid& input, TextGrid& result, const DecimalSettings& dec, bool checked) {
    const auto& titles = batchTitles(rule);
    for (int i = 0; i < 4; ++i)
        result.setCell(kFirstResultCol + i, 0, std::string(titles[static_cast<std::size_t>(i)]));
    for (int row = 1; row < result.RowCount(); ++row) result.clearRow(row);

    if (!filled(input.cell(kVar1Col, 1))) throw CheckError("请从第一个单元格开始输入数据。");

    const int lastRow = std::min(kBatchInputRows, input.RowCount() - 1);
    int tables = 0;
    for (int row = 1; row <= lastRow; ++row) {
        if (!filled(input.cell(kVar1Col, row))) break;
        if (row % 2 == 1) continue;
        const int k = row / 2;
        if (!checked) {
            computeTable(rule, input, result, k, dec, false);
        } else {
            try {
                computeTable(rule, input, result, k, dec, true);
            } catch (const ConversionError& e) {
                throw ConversionError(e.text(), groupMessage(k, e.what()));
            } catch (const CheckError& e) {
                throw CheckError(groupMessage(k, e.what()));
            } catch (const Error& e) {
                throw Error(groupMessage(k, e.what()));
            }
        }
        ++tables;
    }
    return tables;
}

}  // namespace

int runBatch(BatchRule rule, TextGrid& input, TextGrid& result, const DecimalSettings& dec) {
    return runTables(rule, input, result, dec, false);
}

int runBatchChecked(BatchRule rule, TextGrid& input, TextGrid& result, const DecimalSettings& dec) {
    return runTables(rule, input, result, dec, true);
}

}  // namespace tallymere
