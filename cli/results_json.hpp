#pragma once
// The results of the analyses as the JSON objects that --json prints: the
// values the report shows (already rounded by the decimal settings), as
// numbers where they are numbers. The README lists the members.

#include <string>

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
std::string fTestJson(const FTestResult& result);

}  // namespace tallymere::cli
