#include "stats/kernels.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>

#include "base/errors.hpp"
#include "base/numbers.hpp"
#include "stats/checked.hpp"
#include "stats/math_policy.hpp"

namespace tallymere {

long double RoundFloat(int decimals, long double x) {
    if (!std::isfinite(x)) return x;
    if (decimals <= 0) return std::round(x);  // halves away from zero

    // Round the 15-digit decimal of x, not its binary value.
    const SignificantDigits sd = significantDigits(x);
    // Digits that stay; worked out wide so a huge decimal setting cannot wrap.
    const long long keptWide = static_cast<long long>(sd.exponent) + 1 + decimals;
    if (keptWide >= static_cast<long long>(sd.digits.size())) {
        long double v = 0;
        const std::string text = sd.digits + "e" + std::to_string(sd.exponent - 14);
        std::from_chars(text.data(), text.data() + text.size(), v);
        return sd.negative ? -v : v;
    }
    const int kept = static_cast<int>(keptWide);
    std::string mantissa = kept > 0 ? sd.digits.substr(0, static_cast<std::size_t>(kept)) : std::string();
    const bool roundUp = kept >= 0 && sd.digits[static_cast<std::size_t>(kept)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(mantissa.size()) - 1;
        while (i >= 0 && mantissa[static_cast<std::size_t>(i)] == '9') mantissa[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++mantissa[static_cast<std::size_t>(i)];
        } else {
            mantissa.insert(mantissa.begin(), '1');
        }
    }
    if (mantissa.find_first_not_of('0') == std::string::npos) return 0;
    long double v = 0;
    const std::string text = mantissa + "e-" + std::to_string(decimals);
    std::from_chars(text.data(), text.data() + text.size(), v);
    return sd.negative ? -v : v;
}

long double kf2p(int df, long double chi, int p_dec) {
    if (std::isnan(chi) || chi < 0 || df < 0) throw FloatFault(FaultKind::InvalidOperation);
    if (df == 0) return RoundFloat(p_dec, chi == 0 ? 1.0L : 0.0L);
    if (chi == 0) return RoundFloat(p_dec, 1.0L);
    if (std::isinf(chi)) return 0;
    // Regularized upper incomplete gamma Q(df/2, chi/2): accurate far into the
    // tail, simply 0 where the true value is below the extended range, and 1
    // for a tiny statistic with many degrees of freedom (where Boost's default
    // policy would throw on an intermediate overflow).
    const long double q = boost::math::gamma_q(static_cast<long double>(df) / 2, chi / 2, MathPolicy());
    if (std::isnan(q) || q < 0 || q > 1) throw FloatFault(FaultKind::InvalidOperation);
    return RoundFloat(p_dec, q);
}

long long wholeCount(long double x) {
    const long double r = RoundFloat(0, x);
    if (!(r >= INT_MIN && r <= INT_MAX)) {
        const std::string text = formatNumber(r);
        throw ConversionError(text, "“" + text + "”不是有效的整数。");
    }
    return static_cast<long long>(r);
}

bool notMoreProbable(long double p, long double observed) { return p <= observed * (1 + 1e-7L); }

Tfisherrec fisher(long long a, long long b, long long c, long long d) {
    if (a < 0 || b < 0 || c < 0 || d < 0) throw CheckError("Fisher精确检验要求各格数值不小于0。");
    const long long n = a + b + c + d;
    const long long r1 = a + b, c1 = a + c;
    const long long lo = std::max(0LL, r1 + c1 - n);  // feasible range of cell a
    const long long hi = std::min(r1, c1);
    if (n == 0 || lo == hi) return {1, 1};

    // Tables with the observed margins differ only in cell a (= i). Their
    // probabilities are built from neighbour ratios, relative to the mode,
    // so nothing overflows and no factorial is recomputed:
    //   P(i+1) / P(i) = (r1 - i)(c1 - i) / ((i + 1)(n - r1 - c1 + i + 1)).
    const long long mode = std::clamp((r1 + 1) * (c1 + 1) / (n + 2), lo, hi);
    const long long shift = n - r1 - c1;
    std::vector<long double> w(static_cast<std::size_t>(hi - lo + 1), 0.0L);
    auto at = [&](long long i) -> long double& { return w[static_cast<std::size_t>(i - lo)]; };
    at(mode) = 1;
    auto up = [&](long long i) {  // weight of i + 1 from i
        // The ratio is divided out first so the division does not sit in the
        // chain of dependent multiplications.
        return at(i) * (static_cast<long double>((r1 - i) * (c1 - i)) /
                        static_cast<long double>((i + 1) * (shift + i + 1)));
    };
    auto down = [&](long long i) {  // weight of i - 1 from i
        return at(i) * (static_cast<long double>(i * (shift + i)) /
                        static_cast<long double>((r1 - i + 1) * (c1 - i + 1)));
    };

    // Walk out from the mode, first as far as the observed table. Beyond it a
    // side is cut once weights fall below 1e-24 of the observed one: the tail
    // left out is far below the last digit of any p-value the program shows
    // and below the extended precision of the observed probability.
    long long first = mode, last = mode;
    for (; last < a; ++last) at(last + 1) = up(last);
    for (; first > a; --first) at(first - 1) = down(first);
    const long double cut = at(a) * 1e-24L;
    while (last < hi && !(last >= a && at(last) < cut)) {
        at(last + 1) = up(last);
        ++last;
    }
    while (first > lo && !(first <= a && at(first) < cut)) {
        at(first - 1) = down(first);
        --first;
    }

    // Tables whose probability equals the observed one up to rounding count
    // as "not more probable" (notMoreProbable).
    const long double p0 = at(a);
    const long double rc = static_cast<long double>(r1) * static_cast<long double>(c1);
    const long double nn = static_cast<long double>(n);
    const long double det0 = static_cast<long double>(a) * nn - rc;  // a·d − b·c
    long double total = 0, one = 0, two = 0;
    for (long long i = first; i <= last; ++i) {
        const long double pi = at(i);
        total += pi;
        if (!notMoreProbable(pi, p0)) continue;
        const long double det = static_cast<long double>(i) * nn - rc;
        if (det0 >= 0 ? det >= det0 : det <= det0) one += pi;
        if (std::fabs(det) >= std::fabs(det0)) two += pi;
    }
    return {one / total, two / total};
}

}  // namespace tallymere
