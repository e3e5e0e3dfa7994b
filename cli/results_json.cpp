/*
 * Turns the results of the analyses into JSON objects, with one builder for each command and
 * shared helpers for p ranges, odds ratios, intervals and samples. The command builders start with
 * a "command" member and add the rest in output order, taking the numbers from the result
 * structures. Batch lines are made differently: they start with the four cells and read the
 * display texts of the table, going back to a computation only where a text hides the value. A
 * value that was not computed is either written as null or left out with its key, and each builder
 * settles which.
 */
#include "cli/results_json.hpp"

#include <string_view>
#include <vector>

#include "report/json.hpp"
#include "report/document.hpp"
#include "report/htmlcopy.hpp"
#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/kernels.hpp"

namespace tallymere::cli {

using report::jsonArray;
using report::jsonNumber;
using report::jsonNumbers;
using report::JsonObject;
using report::jsonString;

namespace {

std::string cellsArray(const FourFoldCells& t) { return jsonNumbers({t.a, t.b, t.c, t.d}); }

// A p range as the report words it in plain text (from the unrounded p), or
// null where the report shows none (p exactly 0.05 or 0.01).
std::string rangeJson(long double p) {
    // The report function gives no text at the exact limits, and that becomes null rather than an
    // empty string.
    const std::optional<std::string> range = report::pRangePlain(p);
    return range ? jsonString(*range) : "null";
}

// A template because it serves the corrected and uncorrected sections of both the four-fold and
// the paired result; a type needs only chi, p and pUnrounded. The range comes from the unrounded
// p, so a p of 0.04996 shown as 0.050 is still placed below 0.05.
template <typename Section>
std::string chiSquareJson(const Section& s) {
    return JsonObject().number("chi2", s.chi).number("p", s.p).raw("p_range", rangeJson(s.pUnrounded)).str();
}

std::string oddsRatioJson(const std::optional<Torrec>& odds) {
    // "null" is returned as finished JSON, so the callers can pass the result to raw without a
    // check of their own.
    if (!odds) return "null";
    return JsonObject().number("value", odds->orv).raw("ci95", jsonNumbers({odds->lower, odds->upper})).str();
}

// An estimate with its interval: {"value", "ci95": [lower, upper]}, or null.
std::string estimateJson(const std::optional<IntervalEstimate>& e) {
    if (!e) return "null";
    return JsonObject().number("value", e->value).raw("ci95", jsonNumbers({e->lower, e->upper})).str();
}

// The members the exact results add to a four-fold or Fisher result.
void fourFoldEffectsJson(JsonObject& o, const FourFoldEffects& e, bool fisherOnly) {
    // The two Fisher members keep their keys when there is no exact result and are then null.
    o.number("fisher_p_probability_rule", e.fisher ? std::optional<long double>(e.fisher->p) : std::nullopt);
    o.number("fisher_mid_p", e.fisher ? std::optional<long double>(e.fisher->midP) : std::nullopt);
    o.raw("conditional_or", estimateJson(e.conditionalOr));
    // For the Fisher page these three members are left out altogether, not written as null.
    if (!fisherOnly) {
        o.raw("relative_risk", estimateJson(e.relativeRisk)).raw("risk_difference", estimateJson(e.riskDifference));
        o.number("phi", e.phi);
    }
    // The names are quoted one by one because jsonArray joins its items as they are. With nothing
    // missing the member is an empty array.
    std::vector<std::string> names;
    for (const std::string& name : e.notGiven) names.push_back(jsonString(name));
    o.raw("not_given", jsonArray(names));
}

// The variance is written for the F test only. The standard deviation comes last in both forms.
std::string sampleJson(const SampleRows& s, bool withVariance) {
    JsonObject o;
    o.text("name", s.name).integer("n", s.n).number("min", s.min).number("max", s.max).number("mean", s.mean);
    if (withVariance) o.number("variance", s.variance);
    return o.number("sd", s.sd).str();
}

std::string tSectionJson(const TSection& s) {
    JsonObject o;
    o.integer("df", s.df);
    // Written only when the section has an unrounded value, so the key itself tells the two kinds
    // of df apart.
    if (s.dfUnrounded) o.number("df_unrounded", *s.dfUnrounded);
    o.number("t", s.t).raw("p_range", s.range ? jsonString(report::htmlcopyText(*s.range)) : "null");
    // Three cases: an exact result gives p and the interval, a p from beyond the table comes
    // without an interval, and otherwise both are null. The keys p and ci95 are there each time.
    if (s.exact)
        o.number("p", s.exact->p).raw("ci95", jsonNumbers({s.exact->lower, s.exact->upper}));
    else if (s.pBeyondTable)
        o.number("p", *s.pBeyondTable).null("ci95");
    else
        o.null("p").null("ci95");
    // The effect size hangs on the exact result, so exact is tested before it is followed. Without
    // an effect the key is left out.
    if (s.exact && s.exact->effect) o.raw("effect_size", estimateJson(s.exact->effect));
    return o.str();
}

}  // namespace

std::string fourFoldJson(const FourFoldCells& cells, const FourFoldResult& r) {
    JsonObject o;
    o.text("command", "fourfold").raw("cells", cellsArray(cells)).number("n", r.n);
    // The advised test follows the branch the analysis took, and the same branch decides below
    // whether the chi-square sections are written.
    switch (r.branch) {
        case FourFoldBranch::Fisher: o.text("advised", "fisher"); break;
        case FourFoldBranch::Uncorrected: o.text("advised", "chi2"); break;
        case FourFoldBranch::Corrected: o.text("advised", "chi2_corrected"); break;
    }
    o.raw("expected", jsonNumbers({r.expected[0], r.expected[1], r.expected[2], r.expected[3]}));
    o.boolean("n_below_40", r.smallN).boolean("expected_below_1", r.minTBelow1);
    // In the Fisher branch both sections are null as a whole, so a reader must test them before
    // going to their p.
    if (r.branch == FourFoldBranch::Fisher) {
        o.null("chi2").null("chi2_corrected");
    } else {
        o.raw("chi2", chiSquareJson(r.uncorrected));
        o.raw("chi2_corrected", chiSquareJson(r.corrected));
    }
    // Fisher's p depends on its own optional and not on the branch, so it can also stand beside
    // the chi-square values.
    if (r.fisherP)
        o.number("fisher_p_two_sided", r.fisherP->p2).number("fisher_p_one_sided", r.fisherP->p1);
    else
        o.null("fisher_p_two_sided").null("fisher_p_one_sided");
    o.raw("odds_ratio", oddsRatioJson(r.oddsRatio));
    // The effects join the same object instead of a nested one, so their keys must differ from
    // those above.
    if (r.effects) fourFoldEffectsJson(o, *r.effects, false);
    return o.str();
}

std::string fisherJson(const FisherPageResult& r) {
    // These are the cells stored in the result, which the command rounds to whole numbers, and not
    // the text the user typed. The casts are needed because a braced list of long double refuses
    // integer variables.
    const auto [a, b, c, d] = r.cells;
    JsonObject o;
    o.text("command", "fisher")
        .raw("cells", jsonNumbers({static_cast<long double>(a), static_cast<long double>(b),
                                   static_cast<long double>(c), static_cast<long double>(d)}));
    std::vector<std::string> totals;
    // The totals are written digit by digit from the integers, without a detour through a
    // floating-point number.
    for (long long total : r.totals) totals.push_back(std::to_string(total));
    o.raw("totals", jsonArray(totals));
    if (r.p)
        o.number("p_two_sided", r.p->p2).number("p_one_sided", r.p->p1);
    else
        o.null("p_two_sided").null("p_one_sided");
    // The flag says only that there is no p; it is true exactly when both p members above are
    // null.
    o.boolean("too_large", !r.p);
    if (r.effects) fourFoldEffectsJson(o, *r.effects, true);
    return o.str();
}

// Writes the three values as given. The command passes chi and df parsed from the arguments, and p
// as jskfpz returned it.
std::string chiSquarePJson(long double chi, int df, long double p) {
    return JsonObject().text("command", "chi2p").number("chi2", chi).integer("df", df).number("p", p).str();
}

std::string rxcJson(const RxcResult& r) {
    JsonObject o;
    o.text("command", "rxc");
    switch (r.format) {
        case RxcFormat::Table: o.text("format", "table"); break;
        case RxcFormat::Counts: o.text("format", "counts"); break;
        case RxcFormat::Rates: o.text("format", "rates"); break;
    }
    o.integer("df", r.df).number("chi2", r.chi).number("p", r.p).raw("p_range", rangeJson(r.pUnrounded));
    o.integer("expected_below_1", r.count1).integer("expected_below_5", r.count5);
    // Without an exact result all four members are missing, Cramer's V included. With one,
    // exact_p_se is null unless the p was simulated, since only a simulation has a standard error.
    if (r.exact) {
        o.number("exact_p", r.exact->p).boolean("exact_p_simulated", r.exact->simulated);
        o.number("exact_p_se", r.exact->simulated ? std::optional<long double>(r.exact->standardError) : std::nullopt);
        o.number("cramers_v", r.cramersV);
    }
    return o.str();
}

std::string pairedJson(const FourFoldCells& cells, const PairedResult& r) {
    JsonObject o;
    o.text("command", "paired").raw("cells", cellsArray(cells)).number("discordant", r.discordant);
    o.raw("mcnemar", chiSquareJson(r.uncorrected));
    o.raw("mcnemar_corrected", chiSquareJson(r.corrected));
    o.number("kappa", r.kappa).raw("odds_ratio", oddsRatioJson(r.oddsRatio));
    // The exact members come only with an exact p. The interval's key is then always written, and
    // is null when there is no exact odds ratio.
    if (r.exactP) {
        o.number("mcnemar_exact_p", r.exactP);
        o.raw("odds_ratio_exact_ci95",
              r.exactOddsRatio ? jsonNumbers({r.exactOddsRatio->lower, r.exactOddsRatio->upper}) : "null");
    }
    return o.str();
}

std::string rxrJson(const RxrResult& r) {
    JsonObject o;
    o.text("command", "rxr").integer("df", r.df).number("chi2", r.chi).number("p", r.p);
    o.raw("p_range", rangeJson(r.pUnrounded)).number("kappa", r.kappa);
    // A missing interval leaves the key out, while kappa itself is written in each case.
    if (r.kappaInterval) o.raw("kappa_ci95", jsonNumbers({r.kappaInterval->lower, r.kappaInterval->upper}));
    return o.str();
}

// The input is needed only for the test value of the one-sample test; everything else comes from
// the result, the mode included.
std::string tTestJson(const TTestInput& in, const TTestResult& r) {
    JsonObject o;
    o.text("command", "ttest");
    switch (r.mode) {
        case TTestMode::OneSample: o.text("mode", "one").number("test_value", in.testValue); break;
        case TTestMode::Independent: o.text("mode", "independent"); break;
        case TTestMode::Paired: o.text("mode", "paired"); break;
    }
    std::vector<std::string> samples{sampleJson(r.first, false)};
    // With one sample r.second is not read, and the array then has one item.
    if (r.mode != TTestMode::OneSample) samples.push_back(sampleJson(r.second, false));
    o.raw("samples", jsonArray(samples)).raw("t", tSectionJson(r.test));
    // t_prime keeps its key in each mode and is null when there is no second t section.
    return o.raw("t_prime", r.satterthwaite ? tSectionJson(*r.satterthwaite) : "null").str();
}

std::string tTestSummaryJson(const TTestSummaryInput& in, const TTestResult& r) {
    JsonObject o;
    o.text("command", "ttest").text("mode", "summary");
    // A missing second sample marks the one-sample case here, and only then is there a test value.
    // The mode member reads "summary" either way.
    if (!in.second) o.number("test_value", in.testValue);
    // A shorter form than sampleJson: data given as summaries have no single values, so there is
    // no min or max to report.
    const auto sample = [](const SampleRows& s) {
        return JsonObject().text("name", s.name).integer("n", s.n).number("mean", s.mean).number("sd", s.sd).str();
    };
    std::vector<std::string> samples{sample(r.first)};
    if (in.second) samples.push_back(sample(r.second));
    o.raw("samples", jsonArray(samples)).raw("t", tSectionJson(r.test));
    return o.raw("t_prime", r.satterthwaite ? tSectionJson(*r.satterthwaite) : "null").str();
}

std::string fTestJson(const FTestResult& r) {
    JsonObject o;
    o.text("command", "ftest").raw("samples", jsonArray({sampleJson(r.first, true), sampleJson(r.second, true)}));
    // The degrees of freedom go out as numerator, then denominator, matching F.
    o.number("F", r.F).raw("df", jsonNumbers({static_cast<long double>(r.dfNum), static_cast<long double>(r.dfDen)}));
    // "p" stays the two-sided p, as before the one-sided p was added.
    const auto twoSided = r.exactP ? std::optional(r.exactP->twoSided) : std::nullopt;
    // Both p values come from the same optional, so they are null together, while p_range is still
    // written from its own text.
    const auto oneSided = r.exactP ? std::optional(r.exactP->oneSided) : std::nullopt;
    o.text("p_range", r.range).number("p", twoSided).number("p_one_sided", oneSided);
    if (r.ratioInterval) o.raw("variance_ratio_ci95", jsonNumbers({r.ratioInterval->lower, r.ratioInterval->upper}));
    return o.str();
}

namespace {

// A batch text as JSON: a number where it reads as one, null where empty,
// otherwise the text.
std::string textJson(const std::string& text) {
    // Empty text is handled before parsing, so a blank display field becomes null. Whether the
    // rest is a number is left to parseNumber: "0.031" goes out as a number, and "n<40" makes it
    // throw and goes out as a quoted string.
    if (text.empty()) return "null";
    try {
        return jsonNumber(parseNumber(text));
    } catch (const ConversionError&) {
        return jsonString(text);
    }
}

// A p text as JSON: a p shown as "<0.0001" is written as its unrounded value
// (`exact` computes it), so that scripts can sort and filter on it.
template <typename Exact>
std::string pJson(const std::string& text, Exact exact) {
    // exact is a callable and runs only for a text that starts with "<", so the recomputation is
    // spared on the other lines. There the p is the rounded one that is shown.
    return text.starts_with('<') ? jsonNumber(exact()) : textJson(text);
}

// Fisher's test works on whole counts, so each cell passes through wholeCount first.
Tfisherrec exactFisher(const FourFoldCells& t) {
    return fisher(wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d));
}

}  // namespace

// Appends one line to out and leaves what is there already. The meaning of texts depends on the
// rule: for Fisher it is two-sided p, its range, one-sided p and its range; otherwise the
// statistic, its p, the range, and then Kappa (mcnemar) or Fisher's p (chisq).
void appendBatchJsonLine(std::string& out, BatchRule rule, const FourFoldCells& cells, const BatchTexts& texts,
                         const std::optional<BatchExact>& exact) {
    JsonObject o;
    o.number("a", cells.a).number("b", cells.b).number("c", cells.c).number("d", cells.d);
    if (rule == BatchRule::Fisher) {
        // The p_two_sided and p_one_sided members each run Fisher's test anew when their text
        // starts with "<", so a line with two such texts computes it twice.
        o.raw("p_two_sided", pJson(texts[0], [&] { return exactFisher(cells).p2; }));
        o.raw("p_two_sided_range", textJson(texts[1]));
        o.raw("p_one_sided", pJson(texts[2], [&] { return exactFisher(cells).p1; }));
        o.raw("p_one_sided_range", textJson(texts[3]));
    } else {
        // The statistic, "(校正)" after it when corrected, or (chi-square
        // rule) the word of a table left to Fisher's test: "n<40" or "T<1".
        constexpr std::string_view kCorrected = "(校正)";
        // Works on a copy because the mark is cut off: "3.841(校正)" becomes "3.841" with corrected
        // true. The number has to stand alone before textJson can read it.
        std::string chi = texts[0];
        const bool corrected = chi.ends_with(kCorrected);
        if (corrected) chi.erase(chi.size() - kCorrected.size());
        const std::string chiJson = textJson(chi);
        // Only a quoted string counts as a word. An empty statistic gives null, which passes as a
        // number here, so chi2 and fisher_instead are then both null.
        const bool isNumber = !chiJson.starts_with('"');
        // For "n<40" chi2 is null and the word moves to fisher_instead below, so chi2 holds a
        // number or null and never a text.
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
    // These members follow for each of the three rules, and are left out when no exact results
    // were passed.
    if (exact) {
        o.number("conditional_or", exact->oddsRatio);
        // Only lower is tested, so whoever fills the structure must set upper whenever lower is
        // set.
        o.raw("conditional_or_ci95", exact->lower ? jsonNumbers({*exact->lower, *exact->upper}) : std::string("null"));
        o.number("mid_p", exact->midP);
    }
    // The line end belongs to the line, so several tables can be gathered in the same buffer with
    // one object on each line.
    out.append(o.str()).push_back('\n');
}

}  // namespace tallymere::cli
