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

// The x where f(x) = 0 for an f known to increase (not strictly: it may be
// flat far out), searched from x0 in the one direction where its sign can
// change, with steps that double from `step`: a flat stretch far out never
// sends the search the wrong way. No root within 2^200·step of x0 is an
// invalid operation.
template <typename F>
long double increasingRoot(F f, long double x0, long double step) {
    long double lo = x0, hi = x0;
    long double flo = f(x0), fhi = flo;
    if (std::isnan(flo)) throw FloatFault(FaultKind::InvalidOperation);
    if (flo == 0) return x0;
    const bool up = flo < 0;  // the root lies above x0
    for (int i = 0; i < 200 && (up ? fhi < 0 : flo > 0); ++i, step *= 2) {
        if (up) {
            lo = hi;
            flo = fhi;
            hi = x0 + step;
            fhi = f(hi);
        } else {
            hi = lo;
            fhi = flo;
            lo = x0 - step;
            flo = f(lo);
        }
        if (std::isnan(flo) || std::isnan(fhi) || !std::isfinite(lo) || !std::isfinite(hi))
            throw FloatFault(FaultKind::InvalidOperation);
    }
    if (flo == 0) return lo;
    if (fhi == 0) return hi;
    if (!(flo < 0 && fhi > 0)) throw FloatFault(FaultKind::InvalidOperation);
    std::uintmax_t iterations = 200;
    const auto tolerance = boost::math::tools::eps_tolerance<long double>(60);
    const std::pair<long double, long double> r =
        boost::math::tools::toms748_solve(f, lo, hi, flo, fhi, tolerance, iterations);
    return (r.first + r.second) / 2;
}

// The same for an f known to decrease.
template <typename F>
long double decreasingRoot(F f, long double x0, long double step) {
    return increasingRoot([&f](long double x) { return -f(x); }, x0, step);
}

}  // namespace tallymere
