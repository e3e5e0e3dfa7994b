#include "stats/batch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <istream>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "report/document.hpp"
#include "report/json.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "base/quoted.hpp"
#include "stats/checked.hpp"
#include "stats/fourfold.hpp"
#include "stats/fourfold_effects.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace {

std::string rangeWord(long double p) { return report::pRangePlain(p).value_or(std::string()); }

// A p-value known only within ±error, as the batch texts show it: a value
// that gives the same p text (report::pValueText) and range word as
// roundP(p_dec, p) of every p in that range, or nothing when they differ.
std::optional<long double> shownP(BoundedValue p, int p_dec) {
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
    if (units > 0) return decimalValue(static_cast<std::uint64_t>(units), -p_dec);  // as RoundFloat gives it
    // A p that rounds to 0 stays unrounded (roundP): shown as "<0.0001" (below
    // half a unit of the last place) with the range word of its own value,
    // which changes at 0.01 and 0.05.
    if (!(high < 0.5 / scale)) return std::nullopt;
    for (double edge : {0.01, 0.05})
        if (low <= edge && edge <= high) return std::nullopt;
    return p.value;
}

// kf2p(1, chi, p_dec) as the batch texts show it. A statistic so large that
// its p certainly rounds to 0 and lies below 0.01 shows "<0.0001" and
// "p<0.01" whatever its exact value; a stand-in with those texts saves the
// incomplete gamma function then. With one degree of freedom
// p = Q(1/2, chi/2) = erfc(√(chi/2)) <= e^(−chi/2), so p lies below
// `limit` once chi > −2 ln(limit); the limit keeps 1 % from the edge of
// both texts, far more than the error of either computation.
long double shownChiSquareP(long double chi, int p_dec) {
    static const auto kCutoffs = [] {
        std::array<long double, 11> cutoffs{};
        for (std::size_t d = 0; d < cutoffs.size(); ++d)
            cutoffs[d] = -2 * std::log(std::min(0.5L * std::pow(10.0L, -static_cast<int>(d)), 0.01L) / 1.01L);
        return cutoffs;
    }();
    const auto d = static_cast<std::size_t>(p_dec);
    if (d < kCutoffs.size() && chi > kCutoffs[d]) return std::exp(-kCutoffs[d] / 2);
    return kf2p(1, chi, p_dec);
}

// Fisher's p-values as the batch rules show them: from the quick estimate
// where every value within its bound shows the same text and range word
// (shownP), otherwise roundedFisher's.
Tfisherrec shownFisher(const FourFoldCells& t, int p_dec) {
    if (const std::optional<FisherEstimate> e =
            fisherEstimate(wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d))) {
        const std::optional<long double> p1 = shownP(e->p1, p_dec), p2 = shownP(e->p2, p_dec);
        if (p1 && p2) return {*p1, *p2};
    }
    return roundedFisher(t, p_dec);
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
        const long double p = shownChiSquareP(chi, dec.p_dec);
        out[0] = formatNumber(chi) + (corrected ? "(校正)" : "");
        out[1] = report::pValueText(p, dec.p_dec);
        out[2] = rangeWord(p);
    }
    if (fisherApplies(m.n)) out[3] = report::pValueText(shownFisher(t, dec.p_dec).p2, dec.p_dec);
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
    const long double p = shownChiSquareP(chi, dec.p_dec);
    out[0] = formatNumber(chi) + (corrected ? "(校正)" : "");
    out[1] = report::pValueText(p, dec.p_dec);
    out[2] = rangeWord(p);
    out[3] = formatNumber(RoundFloat(dec.test_dec, fourFoldKappa(t, fourFoldMargins(t))));
    return out;
}

BatchTexts jsqqglkf(const FourFoldCells& t, const DecimalSettings& dec) {
    BatchTexts out;
    if (!fisherApplies(fourFoldMargins(t).n)) return out;
    const Tfisherrec f = shownFisher(t, dec.p_dec);
    out[0] = report::pValueText(f.p2, dec.p_dec);
    out[1] = rangeWord(f.p2);
    out[2] = report::pValueText(f.p1, dec.p_dec);
    out[3] = rangeWord(f.p1);
    return out;
}

BatchExact batchFisherExact(const FourFoldCells& t, const DecimalSettings& dec) {
    BatchExact out;
    out.p_dec = dec.p_dec;
    if (!fisherApplies(fourFoldMargins(t).n)) return out;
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

// ---------------------------------------------------------------------------
// The command line's batch.

namespace {

const char* const kLineShape = "每行应为四个数值 a b c d，以TAB、空格或逗号分隔。";

}  // namespace

std::optional<FourFoldCells> parseBatchLine(std::string_view line) {
    if (hasControlCharacter(line)) throw ConversionError(std::string(line), std::string(kControlCharacterText));
    if (line.size() > kMaxBatchLineBytes)
        throw ConversionError(std::string(line.substr(0, kQuotedChars)),
                              "一行超过" + std::to_string(kMaxBatchLineBytes) + "个字节。" + kLineShape);
    std::size_t i = 0;
    const std::size_t size = line.size();
    auto skipBlanks = [&] {
        while (i < size && blank(line[i])) ++i;
    };
    skipBlanks();
    if (i == size || line[i] == '#') return std::nullopt;

    std::array<long double, 4> values{};
    std::size_t count = 0;
    bool expectValue = true;  // at the start and after a comma
    for (;;) {
        skipBlanks();
        if (i == size) break;
        if (line[i] == ',') {
            if (expectValue) throw ConversionError(std::string(line), kLineShape);
            expectValue = true;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < size && !blank(line[i]) && line[i] != ',') ++i;
        if (count == values.size()) throw ConversionError(std::string(line), kLineShape);
        values[count++] = parseNumber(line.substr(start, i - start));
        expectValue = false;
    }
    if (count != values.size() || expectValue) throw ConversionError(std::string(line), kLineShape);
    return FourFoldCells{values[0], values[1], values[2], values[3]};
}

std::string batchHeaderLine(BatchRule rule, bool exact) {
    std::string line = "a\tb\tc\td";
    for (std::string_view title : batchTitles(rule)) line.append("\t").append(title);
    if (exact && rule == BatchRule::Fisher)
        for (std::string_view title : batchExactTitles()) line.append("\t").append(title);
    return line;
}

namespace {

// The general number format of a value; whole counts, the common case, are
// written directly, which gives the same text without the decimal conversion.
void appendNumber(std::string& out, long double v) {
    if (v == std::trunc(v) && std::fabs(v) < 1e15L) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr;
        out.append(buf, end);
    } else {
        out.append(formatNumber(v));
    }
}

}  // namespace

void appendBatchLine(std::string& out, const FourFoldCells& t, const BatchTexts& texts,
                     const std::optional<BatchExact>& exact) {
    for (long double v : {t.a, t.b, t.c, t.d}) {
        appendNumber(out, v);
        out.push_back('\t');
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.push_back('\t');
        out.append(texts[i]);
    }
    if (exact) {
        out.push_back('\t');
        if (exact->oddsRatio) out.append(formatNumber(*exact->oddsRatio));
        out.push_back('\t');
        if (exact->lower) out.append(ratioIntervalText({*exact->oddsRatio, *exact->lower, *exact->upper}));
        out.push_back('\t');
        if (exact->midP) out.append(report::pValueText(*exact->midP, exact->p_dec));
    }
    out.push_back('\n');
}

namespace {

// A batch text as JSON: a number where it reads as one, null where empty,
// otherwise the text.
std::string textJson(const std::string& text) {
    if (text.empty()) return "null";
    try {
        return report::jsonNumber(parseNumber(text));
    } catch (const ConversionError&) {
        return report::jsonString(text);
    }
}

// A p text as JSON: a p shown as "<0.0001" is written as its unrounded value
// (`exact` computes it), so that scripts can sort and filter on it.
template <typename Exact>
std::string pJson(const std::string& text, Exact exact) {
    return text.starts_with('<') ? report::jsonNumber(exact()) : textJson(text);
}

Tfisherrec exactFisher(const FourFoldCells& t) {
    return fisher(wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d));
}

}  // namespace

void appendBatchJsonLine(std::string& out, BatchRule rule, const FourFoldCells& cells, const BatchTexts& texts,
                         const std::optional<BatchExact>& exact) {
    report::JsonObject o;
    o.number("a", cells.a).number("b", cells.b).number("c", cells.c).number("d", cells.d);
    if (rule == BatchRule::Fisher) {
        o.raw("p_two_sided", pJson(texts[0], [&] { return exactFisher(cells).p2; }));
        o.raw("p_two_sided_range", textJson(texts[1]));
        o.raw("p_one_sided", pJson(texts[2], [&] { return exactFisher(cells).p1; }));
        o.raw("p_one_sided_range", textJson(texts[3]));
    } else {
        // The statistic, "(校正)" after it when corrected, or (chi-square
        // rule) the word of a table left to Fisher's test: "n<40" or "T<1".
        constexpr std::string_view kCorrected = "(校正)";
        std::string chi = texts[0];
        const bool corrected = chi.ends_with(kCorrected);
        if (corrected) chi.erase(chi.size() - kCorrected.size());
        const std::string chiJson = textJson(chi);
        const bool isNumber = !chiJson.starts_with('"');
        o.raw("chi2", isNumber ? chiJson : "null").boolean("corrected", corrected);
        // The p of the statistic as shown (df 1).
        o.raw("p", pJson(texts[1], [&] { return chiSquareTail(1, parseNumber(chi)); }));
        o.raw("p_range", textJson(texts[2]));
        if (rule == BatchRule::McNemar)
            o.raw("kappa", textJson(texts[3]));
        else
            o.raw("fisher_p", pJson(texts[3], [&] { return exactFisher(cells).p2; }))
                .raw("fisher_instead", isNumber ? "null" : chiJson);
    }
    if (exact) {
        o.number("conditional_or", exact->oddsRatio);
        o.raw("conditional_or_ci95",
              exact->lower ? report::jsonNumbers({*exact->lower, *exact->upper}) : std::string("null"));
        o.number("mid_p", exact->midP);
    }
    out.append(o.str()).push_back('\n');
}

void appendBatchResult(std::string& out, BatchRule rule, std::string_view line, long long number,
                       const DecimalSettings& dec, BatchOutput output) {
    // A byte-order mark, which Windows editors put before the first line.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
        const std::optional<FourFoldCells> cells = parseBatchLine(line);
        if (!cells) return;
        // A chi-square or Fisher's p on a negative count is meaningless.
        if (firstNegativeCell(*cells)) throw CheckError(kNegativeFourFoldCell);
        const BatchTexts texts = applyBatchRule(rule, *cells, dec);
        std::optional<BatchExact> exact;
        if (dec.exact_p && rule == BatchRule::Fisher) exact = batchFisherExact(*cells, dec);
        if (output == BatchOutput::Json)
            appendBatchJsonLine(out, rule, *cells, texts, exact);
        else
            appendBatchLine(out, *cells, texts, exact);
    } catch (const ConversionError& e) {
        throw ConversionError(std::string(line),
                              "第" + std::to_string(number) + "行" + quoteInput(line) + "：" + e.what());
    } catch (const Error& e) {
        throw Error("第" + std::to_string(number) + "行" + quoteInput(line) + "：" + e.what());
    }
}

namespace {

// Reads the next line (without its LF) into `line`, as std::getline does,
// but never more than one byte beyond kMaxBatchLineBytes: a longer line is
// returned cut there, so that its check refuses it, and `tooLong` is set so
// that nothing after it is read. False at the end of the input.
bool readBatchLine(std::istream& in, std::string& line, bool& tooLong) {
    line.resize(kMaxBatchLineBytes + 2);
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // A read error: the part of a line read before it is no line.
    if (in.bad() || (got == 0 && !in)) {
        line.clear();
        return false;
    }
    if (in.fail() && !in.eof()) {
        // The limit was reached before a line end: the line goes on.
        in.clear();
        line.resize(got);
        tooLong = true;
        return true;
    }
    // A line end that was read counts in gcount but is not stored.
    line.resize(in.eof() ? got : got - 1);
    return true;
}

// One job: read a line, write its result, stop at the first error.
void streamBatchLines(BatchRule rule, std::istream& in, std::ostream& out, const DecimalSettings& dec,
                      BatchOutput output) {
    if (output == BatchOutput::Tab) out << batchHeaderLine(rule, dec.exact_p) << '\n';
    std::string line, text;
    long long number = 0;
    bool tooLong = false;
    // Nothing more is computed once the output has failed.
    while (out && !tooLong && readBatchLine(in, line, tooLong)) {
        text.clear();
        appendBatchResult(text, rule, line, ++number, dec, output);
        out << text;
    }
}

// Consecutive input lines, computed by one thread as a whole.
struct BatchChunk {
    long long firstNumber = 0;  // the line number of its first line
    std::string lines;  // the lines as read, each ended by LF
    std::string results;  // the output of the lines computed
    std::exception_ptr error;  // the error of the line that failed; the lines after it are not computed
    bool done = false;  // guarded by the workers' mutex
};

// Reads the lines of the next chunk, numbering them on from `number`: up to
// `most` lines, fewer at the end of the input or once kBatchChunkBytes are
// read. Returns false when the input has ended.
bool readChunk(std::istream& in, BatchChunk& chunk, std::size_t most, long long& number, std::string& line) {
    chunk.firstNumber = number + 1;
    bool tooLong = false;
    for (std::size_t count = 0; count < most && chunk.lines.size() < kBatchChunkBytes; ++count) {
        if (!readBatchLine(in, line, tooLong)) return false;
        ++number;
        chunk.lines.append(line).push_back('\n');
        // The line is refused when computed; nothing after it is read.
        if (tooLong) return false;
    }
    return true;
}

// The threads that compute chunks, in the order they are handed over. The
// destructor stops them (a chunk being computed is left unfinished) and
// joins them.
class BatchWorkers {
public:
    BatchWorkers(BatchRule rule, const DecimalSettings& dec, BatchOutput output, int jobs)
        : rule_(rule), dec_(dec), output_(output) {
        // More threads than a few per core compute nothing sooner and only
        // hold more chunks in memory.
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        jobs = std::min(jobs, 4 * cores);
        try {
            for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            // No more threads (or no memory for them): the run goes on with
            // those started, or with one job when none could be.
        }
    }
    ~BatchWorkers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    BatchWorkers(const BatchWorkers&) = delete;
    BatchWorkers& operator=(const BatchWorkers&) = delete;

    std::size_t count() const { return threads_.size(); }

    // Queues a chunk; it must stay in place until it is done or the workers are gone.
    void compute(BatchChunk& chunk) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(&chunk);
        }
        ready_.notify_one();
    }

    void waitFor(const BatchChunk& chunk) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return chunk.done; });
    }

private:
    void work() {
        for (;;) {
            BatchChunk* chunk = nullptr;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                chunk = queue_.front();
                queue_.pop_front();
            }
            computeChunk(*chunk);
            {
                const std::lock_guard lock(mutex_);
                chunk->done = true;
            }
            done_.notify_all();
        }
    }

    void computeChunk(BatchChunk& chunk) {
        std::string_view rest = chunk.lines;
        try {
            for (long long number = chunk.firstNumber; !rest.empty(); ++number) {
                if (stopping_) return;
                const std::size_t end = rest.find('\n');
                appendBatchResult(chunk.results, rule_, rest.substr(0, end), number, dec_, output_);
                rest.remove_prefix(end + 1);
            }
        } catch (...) {
            chunk.error = std::current_exception();
        }
    }

    const BatchRule rule_;
    const DecimalSettings dec_;
    const BatchOutput output_;
    std::mutex mutex_;
    std::condition_variable ready_, done_;
    std::deque<BatchChunk*> queue_;
    // Set under the mutex; also read without it between the lines of a chunk.
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

void streamBatch(BatchRule rule, std::istream& in, std::ostream& out, const DecimalSettings& dec, int jobs,
                 std::size_t chunkLines, BatchOutput output) {
    if (jobs <= 1) return streamBatchLines(rule, in, out, dec, output);
    // Read and not yet written, in input order. Declared before the workers,
    // which are stopped and joined before the chunks they may hold go.
    std::deque<BatchChunk> chunks;
    BatchWorkers workers(rule, dec, output, jobs);
    if (workers.count() == 0) return streamBatchLines(rule, in, out, dec, output);
    const std::size_t inFlight = 2 * workers.count();
    chunkLines = std::max<std::size_t>(chunkLines, 1);

    if (output == BatchOutput::Tab) out << batchHeaderLine(rule, dec.exact_p) << '\n';
    std::string line;
    long long number = 0;
    bool more = true;
    // Nothing more is read once the output has failed.
    while (out) {
        while (more && chunks.size() < inFlight) {
            BatchChunk& chunk = chunks.emplace_back();
            more = readChunk(in, chunk, chunkLines, number, line);
            if (chunk.lines.empty()) {
                chunks.pop_back();
                break;
            }
            workers.compute(chunk);
        }
        if (chunks.empty()) return;
        BatchChunk& next = chunks.front();
        workers.waitFor(next);
        out << next.results;
        // A line that failed after the output did is not reported, as with one job.
        if (next.error && out) std::rethrow_exception(next.error);
        chunks.pop_front();
    }
}

}  // namespace tallymere
