#pragma once
// The root of a monotone function of one variable, as the interval limits of
// the exact and noncentral distributions need it: a bracket widened by
// doubling steps from a starting point, then Boost's TOMS 748 solver.

#include <cmath>
#include <cstdint>
#include <utility>

#include <boost/math/tools/toms748_solve.hpp>

#include "base/errors.hpp"

namespace tallymere {

// The x where f(x) = 0 for an f that changes sign once (increasing or
// decreasing), searched outwards from x0 with a first step `step`. A sign
// that does not change within the search is an invalid operation.
template <typename F>
long double monotoneRoot(F f, long double x0, long double step) {
    long double lo = x0 - step, hi = x0 + step;
    long double flo = f(lo), fhi = f(hi);
    for (int i = 0; i < 64 && (flo > 0) == (fhi > 0) && flo != 0 && fhi != 0; ++i) {
        // Widen towards the side where the value is nearer to zero.
        if (std::fabs(flo) < std::fabs(fhi)) {
            lo -= (hi - lo);
            flo = f(lo);
        } else {
            hi += (hi - lo);
            fhi = f(hi);
        }
    }
    if (flo == 0) return lo;
    if (fhi == 0) return hi;
    if ((flo > 0) == (fhi > 0) || std::isnan(flo) || std::isnan(fhi)) throw FloatFault(FaultKind::InvalidOperation);
    std::uintmax_t iterations = 200;
    const auto tolerance = boost::math::tools::eps_tolerance<long double>(60);
    const std::pair<long double, long double> r =
        boost::math::tools::toms748_solve(f, lo, hi, flo, fhi, tolerance, iterations);
    return (r.first + r.second) / 2;
}

}  // namespace tallymere
