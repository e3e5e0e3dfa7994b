#pragma once
// The results of the analyses as the JSON objects that --json prints: the
// values the report shows (already rounded by the decimal settings), as
// numbers where they are numbers. The README lists the members.

#include <optional>
#include <string>

#include "stats/batch.hpp"
#include "stats/fourfold.hpp"
#include "stats/ftest.hpp"
#include "stats/paired.hpp"
#include "stats/rxc.hpp"
#include "stats/rxr.hpp"
#include "stats/ttest.hpp"

namespace tallymere::cli {

std::string fourFoldJson(const FourFoldCells& cells, const FourFoldResult& result);
std::string fisherJson(const FisherPageResult& result);
std::string chiSquarePJson(long double chi, int df, long double p);
std::string rxcJson(const RxcResult& result);
std::string pairedJson(const FourFoldCells& cells, const PairedResult& result);
std::string rxrJson(const RxrResult& result);
std::string tTestJson(const TTestInput& input, const TTestResult& result);
// A t test from summary statistics: mode "summary", the samples' n, mean and
// sd, then "t" and "t_prime" as tTestJson writes them.
std::string tTestSummaryJson(const TTestSummaryInput& in, const TTestResult& r);
std::string fTestJson(const FTestResult& result);

// The batch command's JSON lines.
// Appends one output line as a JSON object (ended by LF): the cells "a" to
// "d" and the rule's four texts under names of their own, each a number where
// it is one, null where empty; a chi-square marked "(校正)" sets "corrected".
// The exact values, when given, add "conditional_or", "conditional_or_ci95"
// ([lower, upper]) and "mid_p", null where absent.
void appendBatchJsonLine(std::string& out, BatchRule rule, const FourFoldCells& cells, const BatchTexts& texts,
                         const std::optional<BatchExact>& exact = std::nullopt);

}  // namespace tallymere::cli
