// Summaries of a benchmark's samples.
#pragma once

#include <algorithm>
#include <vector>

// The value below which the given share of the samples lies.
inline double quantile(std::vector<double> samples, double share)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[std::min(samples.size() - 1, size_t(share * double(samples.size())))];
}

inline double median(std::vector<double> samples)
{
    return quantile(std::move(samples), 0.5);
}
