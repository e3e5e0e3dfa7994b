#pragma once
// Floating-point faults are not trapped by C++; the engine checks for them
// where they can arise and raises FloatFault, as the hardware trap would.

#include <cmath>

#include "base/errors.hpp"

namespace tallymere {

// a / b, raising the fault that the division would trap.
inline long double divide(long double a, long double b) {
    if (b == 0) throw FloatFault(a == 0 || std::isnan(a) ? FaultKind::InvalidOperation : FaultKind::DivisionByZero);
    const long double q = a / b;
    if (std::isinf(q) && !std::isinf(a)) throw FloatFault(FaultKind::Overflow);
    return q;
}

// A result that must be a finite number: NaN is an invalid operation, an
// infinity an overflow.
inline long double finite(long double x) {
    if (std::isnan(x)) throw FloatFault(FaultKind::InvalidOperation);
    if (std::isinf(x)) throw FloatFault(FaultKind::Overflow);
    return x;
}

// √x; a negative x is an invalid operation.
inline long double checkedSqrt(long double x) {
    if (x < 0 || std::isnan(x)) throw FloatFault(FaultKind::InvalidOperation);
    return std::sqrt(x);
}

// ln x; a negative x is an invalid operation, ln 0 a division by zero.
inline long double checkedLog(long double x) {
    if (x < 0 || std::isnan(x)) throw FloatFault(FaultKind::InvalidOperation);
    if (x == 0) throw FloatFault(FaultKind::DivisionByZero);
    return std::log(x);
}

}  // namespace tallymere
