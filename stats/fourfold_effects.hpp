#pragma once
// The rows a four-fold report adds when the user asks for exact results:
// Fisher's two-sided p by the probability rule alone, the mid-P value, the
// conditional maximum-likelihood odds ratio with its exact interval, the
// relative risk, the risk difference and φ.

#include <optional>
#include <string>
#include <vector>

#include "base/decimals.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/exact_fourfold.hpp"
#include "stats/fourfold_rules.hpp"

namespace tallymere {

// The added values, rounded: p-values to p_dec, the others to test_dec.
struct FourFoldEffects {
    std::optional<FisherProbabilityRule> fisher;
    std::optional<IntervalEstimate> conditionalOr;  // with its exact interval
    std::optional<IntervalEstimate> relativeRisk;
    std::optional<IntervalEstimate> riskDifference;
    std::optional<long double> phi;
    std::vector<std::string> notGiven;  // the values a zero cell or margin leaves out
    std::vector<std::string> failed;  // the values whose computation failed (margins too large to list)
};

// Which values a four-fold report adds.
enum class FourFoldEffectSet {
    All,  // the four-fold analysis
    FisherOnly,  // the Fisher page: the Fisher-based values alone
};

// The added values of a table (cells made whole numbers for the Fisher-based
// ones). A value whose computation fails is named in `failed`; the others stand.
FourFoldEffects fourFoldEffects(const FourFoldCells& cells, const DecimalSettings& dec,
                                FourFoldEffectSet set = FourFoldEffectSet::All);

// The rows of the added values, after the report's own rows.
std::string fourFoldEffectRows(const FourFoldEffects& effects);

}  // namespace tallymere
