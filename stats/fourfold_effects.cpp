/*
 * Computes the optional exact and effect-size values of a four-fold table and writes their report
 * rows. Each value runs on its own and ends in one of three ways: stored, named in notGiven
 * because the table does not define it, or named in failed because its computation threw. The row
 * writer then needs only the filled struct: it prints what is stored and closes with one line for
 * each list that is not empty.
 */
#include "stats/fourfold_effects.hpp"

#include <cmath>
#include <exception>

#include "base/numbers.hpp"
#include "report/document.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

namespace rep = report;

// What the two two-sided Fisher p-values add up, under their rows.
constexpr std::string_view kFisherRulesNote =
    "注：Fisher双侧p合计概率不大于本表且|ad-bc|不小于本表的表；概率法合计概率不大于本表的全部表，与R等多数软件相同。";


namespace {

// Runs one value's computation; a failure of it (an error of the engine or
// of Boost, or memory) leaves that value out, named in `failed`, and the
// rest of the report stands.
template <typename Compute>
void guarded(std::vector<std::string>& failed, const char* name, Compute compute) {
    // Each computation stores its result as its last step, so a throw leaves the optional empty
    // and no half-made value reaches the report.
    try {
        compute();
    } catch (const std::exception&) {
        failed.push_back(name);
    }
}

}  // namespace

FourFoldEffects fourFoldEffects(const FourFoldCells& t, const DecimalSettings& dec, FourFoldEffectSet set) {
    FourFoldEffects e;
    // The conversion stands outside guarded, so an exception from it would leave this function
    // instead of landing in failed.
    const long long a = wholeCount(t.a), b = wholeCount(t.b), c = wholeCount(t.c), d = wholeCount(t.d);
    guarded(e.failed, "Fisher(双侧)p(概率法)、Fisher mid-P(双侧)", [&] {
        const FisherProbabilityRule f = fisherProbabilityRule(a, b, c, d);
        e.fisher = FisherProbabilityRule{roundP(dec.p_dec, f.p), roundP(dec.p_dec, f.midP), dec.p_dec};
    });
    guarded(e.failed, "条件最大似然OR", [&] {
        const std::optional<ConditionalOddsRatio> odds = conditionalOddsRatio(a, b, c, d);
        // Two cases end in notGiven: a single possible table, and an infinite estimate, as for 5 0
        // / 3 4. An estimate of 0, as for 0 5 / 3 4, is finite and is reported with its interval.
        if (odds && std::isfinite(odds->estimate))
            e.conditionalOr = roundedEstimate({odds->estimate, odds->lower, odds->upper}, dec.test_dec);
        else
            e.notGiven.push_back("条件最大似然OR");
    });
    // Leaving here keeps RR, RD and φ out of notGiven too, so the Fisher page does not list them
    // as missing. Those below use the cells as given, not the whole numbers.
    if (set == FourFoldEffectSet::FisherOnly) return e;

    guarded(e.failed, "RR", [&] {
        if (const auto rr = relativeRisk(t))
            e.relativeRisk = roundedEstimate(*rr, dec.test_dec);
        else
            e.notGiven.push_back("RR");
    });
    guarded(e.failed, "RD", [&] {
        if (const auto rd = riskDifference(t))
            e.riskDifference = roundedEstimate(*rd, dec.test_dec);
        else
            e.notGiven.push_back("RD");
    });
    guarded(e.failed, "φ", [&] {
        if (const auto phi = phiCoefficient(t))
            e.phi = RoundFloat(dec.test_dec, *phi);
        else
            e.notGiven.push_back("φ");
    });
    return e;
}

std::string fourFoldEffectRows(const FourFoldEffects& e) {
    std::string rows;
    if (e.fisher) {
        rows += rep::labelRow("Fisher(双侧)p(概率法)", exactPText(e.fisher->p, e.fisher->p_dec));
        rows += rep::labelRow("Fisher mid-P(双侧)", exactPText(e.fisher->midP, e.fisher->p_dec));
        rows += rep::titleRow(kFisherRulesNote);
    }
    if (e.conditionalOr) {
        rows += rep::labelRow("条件最大似然OR", formatNumber(e.conditionalOr->value));
        rows += rep::labelRow("条件最大似然OR 95% CI(精确)", ratioIntervalText(*e.conditionalOr));
    }
    if (e.relativeRisk) {
        rows += rep::labelRow("相对危险度RR", formatNumber(e.relativeRisk->value));
        rows += rep::labelRow("RR 95% CI", ratioIntervalText(*e.relativeRisk));
    }
    if (e.riskDifference) {
        rows += rep::labelRow("率差RD", formatNumber(e.riskDifference->value));
        // A difference can be negative, such as 0.1 − 0.3 = −0.2, and its limits do not go through
        // the text used for ratios.
        rows += rep::labelRow("RD 95% CI(Newcombe)", rep::interval(formatNumber(e.riskDifference->lower),
                                                                   formatNumber(e.riskDifference->upper)));
    }
    if (e.phi) rows += rep::labelRow("φ系数", formatNumber(*e.phi));
    if (!e.notGiven.empty()) {
        std::string names;
        // The separator goes before every name but the first: RR and φ give "RR、φ".
        for (const std::string& name : e.notGiven) names += (names.empty() ? "" : "、") + name;
        rows += rep::titleRow("有格子或合计为0，无法给出：" + names);
    }
    if (!e.failed.empty()) {
        std::string names;
        for (const std::string& name : e.failed) names += (names.empty() ? "" : "、") + name;
        rows += rep::titleRow("无法给出：" + names);
    }
    return rows;
}

}  // namespace tallymere
