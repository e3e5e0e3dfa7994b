#include "stats/samples.hpp"

#include <algorithm>

#include "stats/checked.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

SampleStats describeSample(const std::vector<long double>& values) {
    if (values.empty()) throw FloatFault(FaultKind::InvalidOperation);  // the mean of nothing
    SampleStats s;
    s.n = static_cast<int>(values.size());
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    s.min = *lo;
    s.max = *hi;
    if (s.min == s.max) {
        // Equal values: the mean is that value and there is no spread, even
        // where sum / n would miss the value in the last binary digit.
        s.mean = s.min;
        s.ss = 0;
    } else {
        long double sum = 0;
        for (long double x : values) sum += x;
        s.mean = finite(sum) / s.n;
        long double ss = 0;
        for (long double x : values) ss += (x - s.mean) * (x - s.mean);
        s.ss = finite(ss);
    }
    s.variance = divide(s.ss, s.n - 1);  // one value: 0/0
    s.sd = checkedSqrt(s.variance);
    return s;
}

SampleRows sampleRows(std::string name, const SampleStats& s, int proc_dec) {
    return {std::move(name),
            s.n,
            RoundFloat(proc_dec, s.min),
            RoundFloat(proc_dec, s.max),
            RoundFloat(proc_dec, s.mean),
            RoundFloat(proc_dec, s.variance),
            RoundFloat(proc_dec, s.sd)};
}

}  // namespace tallymere
