#pragma once

// Seeds of the randomised tests. CI runs the fixed ones; ORVANE_SOAK=N in the
// environment adds seeds 1 to N, for a long run that looks for rare failures (a failure
// names its seed, which can then join the fixed ones).

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace orvane::test {

inline std::vector<unsigned> seeds(std::vector<unsigned> fixed) {
    const char* soak = std::getenv("ORVANE_SOAK");
    const long n = soak == nullptr ? 0 : std::strtol(soak, nullptr, 10);
    for (long s = 1; s <= n; ++s) {
        const auto seed = static_cast<unsigned>(s);
        if (std::find(fixed.begin(), fixed.end(), seed) == fixed.end())
            fixed.push_back(seed);
    }
    return fixed;
}

// Seeds first, ..., end - 1, and the soak's.
inline std::vector<unsigned> seed_range(unsigned first, unsigned end) {
    std::vector<unsigned> fixed;
    for (unsigned seed = first; seed < end; ++seed)
        fixed.push_back(seed);
    return seeds(std::move(fixed));
}

}  // namespace orvane::test
