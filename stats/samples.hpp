#pragma once
// A sample of measurements and its descriptive statistics, shared by the t
// tests and the F test.

#include <string>
#include <vector>

namespace tallymere {

// A named sample: its name as the report shows it, and its values in order.
struct Sample {
    std::string name;
    std::vector<long double> values;
};

// Descriptive statistics of a sample, unrounded.
struct SampleStats {
    int n = 0;
    long double min = 0, max = 0, mean = 0;
    long double ss = 0;  // sum of squared deviations from the mean
    long double variance = 0;  // ss / (n − 1)
    long double sd = 0;  // square root of the variance
};

// Statistics of at least one value. No value makes the mean 0/0 and a single
// value the variance 0/0, both invalid operations (FloatFault). A sample whose values are all equal has
// ss = 0 exactly, whatever the binary rounding of its mean.
SampleStats describeSample(const std::vector<long double>& values);

// The descriptive rows of one sample in a report: everything rounded to
// proc_dec (the standard deviation from the unrounded variance).
struct SampleRows {
    std::string name;
    int n = 0;
    long double min = 0, max = 0, mean = 0, variance = 0, sd = 0;
};
// The report rows of a sample's statistics, rounded to proc_dec.
SampleRows sampleRows(std::string name, const SampleStats& stats, int proc_dec);

}  // namespace tallymere
