// The figures a run gathers: samples of each, over all runs, per program.
#pragma once

#include "bench_screen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Values that arrived, and a count of those that did not. The optional overload takes a
// measurement that may have timed out: an empty one raises failures and leaves the statistics
// alone.
struct Samples {
    std::vector<double> values;
    int failures = 0;
    void add(double v) { values.push_back(v); }
    void add(std::optional<double> v)
    {
        if (v) {
            values.push_back(*v);
        } else {
            ++failures;
        }
    }
    [[nodiscard]] bool empty() const { return values.empty(); }
    [[nodiscard]] double median() const
    {
        if (values.empty()) {
            return NAN;
        }
        // Sorts a copy, so values keeps the order of the runs. An even count takes the mean of the
        // middle two: 1, 2, 3, 4 gives 2.5.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    [[nodiscard]] double min() const
    {
        return values.empty() ? NAN : *std::min_element(values.begin(), values.end());
    }
    [[nodiscard]] double max() const
    {
        return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
    }
};

// One measured program and its results, keyed by figure name.
struct Program {
    std::string name;
    std::string path;
    bool fendral = false;
    Layout layout;
    // Figures, each over all runs.
    std::map<std::string, Samples> figures;
};

} // namespace bench
