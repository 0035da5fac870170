#include "WaveCheck.h"

#include "WaveReader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Extremes
{
    int max = 0;
    int min = 0;
    void add(const Extremes &o)
    {
        max = std::max(max, o.max);
        min = std::min(min, o.min);
    }
    // Some sample lies beyond the threshold on either side.
    bool beyond(int t) const { return max > t || min < -t; }
    // Every sample lies strictly inside the threshold.
    bool inside(int t) const { return max < t && min > -t; }
};

// Half-open range of sample indexes.
struct Span
{
    quint64 begin = 0;
    quint64 end = 0;
};

// First index g in [0, count) for which `holds(double(g))` is true, or count when none; `holds`
// must be false up to some index and true from there on. Searching with the comparison itself
// keeps every window bound exactly where the per-sample double comparison puts it (NaN too).
template<typename Pred>
quint64 firstWhere(quint64 count, Pred holds)
{
    quint64 lo = 0;
    quint64 hi = count;
    while (lo < hi) {
        const quint64 mid = lo + (hi - lo) / 2;
        if (holds(double(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

Span span(quint64 begin, quint64 end)
{
    return {begin, std::max(begin, end)};
}

// The extremes of one window over the part of it inside [base, base + n).
void addExtremes(Extremes &e, Span w, const qint16 *samples, quint64 base, quint64 n)
{
    const quint64 from = std::max(w.begin, base);
    const quint64 to = std::min(w.end, base + n);
    if (from >= to)
        return;
    const qint16 *s = samples + (from - base);
    const size_t count = size_t(to - from);
    qint16 hi = qint16(e.max);
    qint16 lo = qint16(e.min);
    for (size_t i = 0; i < count; ++i) {
        hi = std::max(hi, s[i]);
        lo = std::min(lo, s[i]);
    }
    e.max = hi;
    e.min = lo;
}

// Loud: beyond the maximum volume on either side; quiet: otherwise, strictly inside the mute
// threshold. Both tests come down to the magnitude: |H| > L is H > L or H < -L for every L, and
// |H| < T is -T < H < T for every T.
void countLevels(const qint16 *s, size_t n, int L, int T, quint32 &loud, quint32 &quiet)
{
    quint32 l = 0;
    quint32 q = 0;
    for (size_t i = 0; i < n; ++i) {
        const int h = s[i];
        const int m = h < 0 ? -h : h;
        const bool isLoud = m > L;
        l += isLoud;
        q += !isLoud & (m < T);
    }
    loud += l;
    quiet += q;
}
} // namespace

int WaveCheck(const char *path, int muteThreshold, int minVolume, int maxVolume, double leadingMinPause,
              double trailingMinPause, double leadingMaxPause, double trailingMaxPause, double maxRatio)
{
    const int T = muteThreshold;
    const int V = minVolume;
    const int L = maxVolume;
    WaveReader reader;
    if (reader.WaveOpen(path, muteThreshold, minVolume) != 0)
        return VoiceVerdictUnreadable;

    const double bytesPerSample = double(reader.bitsPerSample() / 8);
    const double A = reader.byteRate() * leadingMinPause / bytesPerSample;
    const double B = reader.byteRate() * trailingMinPause / bytesPerSample;
    const double C = reader.byteRate() * leadingMaxPause / bytesPerSample;
    const double D = reader.byteRate() * trailingMaxPause / bytesPerSample;
    std::printf("bf_time : %lf\n", A);
    std::printf("aft_time : %lf\n", B);
    std::printf("bf_Mtime : %lf\n", C);
    std::printf("aft_Mtime : %lf\n", D);

    const quint32 N = reader.sampleCount();
    const double trailingMinStart = double(N) - B;
    const double trailingMaxStart = double(N) - D;

    // Only whole blocks are examined; the remainder after the last one is not.
    const quint32 blocks = N / WaveReader::kFrameSamples;
    const quint64 examined = quint64(blocks) * WaveReader::kFrameSamples;

    // The windows as index ranges, each found with the same comparison of the index (as a
    // double) that decides a single sample.
    const auto below = [examined](double bound) { return firstWhere(examined, [bound](double g) { return !(g < bound); }); };
    const auto from = [examined](double bound) { return firstWhere(examined, [bound](double g) { return g >= bound; }); };
    const Span w1Span = span(0, below(A));
    const Span w2Span = span(from(A), below(C));
    const Span w3Span = span(std::max(from(trailingMinStart), from(trailingMaxStart)), examined);
    const Span w4Span = span(from(trailingMaxStart), below(trailingMinStart));
    const Span w5Span = span(0, below(trailingMaxStart));

    quint32 loud = 0;
    quint32 quiet = 0;
    Extremes w1, w2, w3, w4, w5;

    // Large reads into one reused buffer small enough to stay in cache while it is scanned.
    constexpr size_t kChunkBlocks = 56;
    std::vector<qint16> buffer(kChunkBlocks * WaveReader::kFrameSamples);
    quint64 base = 0;
    while (base < examined) {
        const size_t want = size_t(std::min<quint64>(kChunkBlocks, (examined - base) / WaveReader::kFrameSamples));
        const size_t n = reader.readFrames(buffer.data(), want);
        if (n == 0)
            break;
        const qint16 *s = buffer.data();
        countLevels(s, n, L, T, loud, quiet);
        addExtremes(w1, w1Span, s, base, n);
        addExtremes(w2, w2Span, s, base, n);
        addExtremes(w3, w3Span, s, base, n);
        addExtremes(w4, w4Span, s, base, n);
        addExtremes(w5, w5Span, s, base, n);
        base += n;
    }
    reader.close();

    Extremes leading = w1;
    leading.add(w2);
    Extremes trailing = w3;
    trailing.add(w4);
    Extremes overall = leading;
    overall.add(trailing);
    overall.add(w5);

    if (w1.beyond(T))
        return VoiceVerdictLeadingPauseTooShort;
    if (w3.beyond(T))
        return VoiceVerdictTrailingPauseTooShort;
    if (leading.inside(T))
        return VoiceVerdictLeadingPauseTooLong;
    if (trailing.inside(T))
        return VoiceVerdictTrailingPauseTooLong;
    if (overall.inside(V))
        return VoiceVerdictTooQuiet;
    const quint32 voiced = N - quiet;
    if (voiced != 0 && float(loud) / float(voiced) > maxRatio)
        return VoiceVerdictTooLoud;
    return VoiceVerdictAccepted;
}
