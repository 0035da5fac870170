#include "WaveCheck.h"

#include "VRDLog.h"
#include "WaveReader.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {
// One stretch of samples: its largest magnitude (from 0, as a window's) and its loud and quiet
// counts.
struct Tally
{
    quint16 top = 0;
    quint32 loud = 0;
    quint32 quiet = 0;
};

// A window's largest magnitude |h| (32768 for -32768), from 0. Every question the check asks of a
// window's extremes is one of magnitude: some sample beyond t on either side (max > t or
// min < -t) is top > t, and every sample strictly inside (max < t and min > -t) is top < t, for
// any t; so one maximum does the work of the two.
struct Extremes
{
    int top = 0;
    void add(const Extremes &o) { top = std::max(top, o.top); }
    void add(const Tally &t) { top = std::max(top, int(t.top)); }
    // Some sample lies beyond the threshold on either side.
    bool beyond(int t) const { return top > t; }
    // Every sample lies strictly inside the threshold.
    bool inside(int t) const { return top < t; }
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

// Loud: beyond the maximum volume on either side; quiet: otherwise, strictly inside the mute
// threshold. Both come down to the magnitude, |H| > L and |H| < T for every L and T, which fits
// 16 bits unsigned (32768 too): loud from L + 1 on, quiet below T, each clamped to what a
// magnitude can be (0 to 32769, past the largest).
struct Levels
{
    quint16 loudFrom;
    quint16 quietBelow;

    Levels(int maxVolume, int muteThreshold)
        : loudFrom(quint16(std::clamp<qint64>(qint64(maxVolume) + 1, 0, 32769)))
        , quietBelow(quint16(std::clamp<qint64>(muteThreshold, 0, 32769)))
    {
    }
};

// Counts and the largest magnitude together over at most 65535 samples, in 16-bit lanes and
// without a branch, so that the compiler turns it into vector code: one loop over the whole
// stretch, its lanes summed once at its end (cut into short runs, each run paid for a sum of its
// own). Apart: no magnitude is both loud and quiet (the quiet bound at or below the loud one, as
// every setting has it), so quiet needs no test of loud.
template<bool Apart>
[[gnu::always_inline]] inline Tally tallyOf(const qint16 *s, size_t n, Levels levels)
{
    quint16 top = 0;
    quint16 loud = 0; // n < 65536: neither count wraps
    quint16 quiet = 0;
    for (size_t i = 0; i < n; ++i) {
        const qint16 h = s[i];
        const quint16 magnitude = quint16(h < 0 ? -int(h) : int(h)); // 32768 for -32768
        const quint16 isLoud = magnitude >= levels.loudFrom;
        loud += isLoud;
        quiet += Apart ? quint16(magnitude < levels.quietBelow) : quint16(!isLoud & (magnitude < levels.quietBelow));
        top = std::max(top, magnitude);
    }
    return {top, loud, quiet};
}

// Built once for each vector width below.
[[gnu::always_inline]] inline Tally tallyRuns(const qint16 *s, size_t n, Levels levels)
{
    return levels.quietBelow <= levels.loudFrom ? tallyOf<true>(s, n, levels) : tallyOf<false>(s, n, levels);
}

Tally tallyPlain(const qint16 *s, size_t n, Levels levels)
{
    return tallyRuns(s, n, levels);
}

// The machine's widest vectors, chosen at the first call rather than by target_clones: its
// resolver runs while the program is being loaded, before a sanitizer's runtime is ready, and
// crashed every ThreadSanitizer build.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
[[gnu::target("arch=x86-64-v4")]] Tally tallyV4(const qint16 *s, size_t n, Levels levels)
{
    return tallyRuns(s, n, levels);
}

[[gnu::target("avx2")]] Tally tallyAvx2(const qint16 *s, size_t n, Levels levels)
{
    return tallyRuns(s, n, levels);
}

using TallyFunction = Tally (*)(const qint16 *, size_t, Levels);

TallyFunction widestTally()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4"))
        return tallyV4;
    if (__builtin_cpu_supports("avx2"))
        return tallyAvx2;
    return tallyPlain;
}

Tally tally(const qint16 *s, size_t n, Levels levels)
{
    static const TallyFunction chosen = widestTally();
    return chosen(s, n, levels);
}
#else
Tally tally(const qint16 *s, size_t n, Levels levels)
{
    return tallyPlain(s, n, levels);
}
#endif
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
    VRDLogDebug(QStringLiteral("pauses in samples: before %1 to %2, after %3 to %4").arg(A).arg(C).arg(B).arg(D));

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

    // The examined samples cut where any window begins or ends: each piece lies wholly inside or
    // outside every window, so one pass tallies a piece and hands its extremes to its windows.
    const std::array<Span, 5> windows{w1Span, w2Span, w3Span, w4Span, w5Span};
    std::array<quint64, 2 + 2 * windows.size()> cuts{0, examined};
    for (size_t w = 0; w < windows.size(); ++w) {
        cuts[2 + 2 * w] = std::min(windows[w].begin, examined);
        cuts[3 + 2 * w] = std::min(windows[w].end, examined);
    }
    std::sort(cuts.begin(), cuts.end());

    const Levels levels(L, T);
    quint32 loud = 0;
    quint32 quiet = 0;
    std::array<Extremes, 5> extremes;

    // Large reads (a system call costs as much as tallying tens of thousands of samples) into one
    // reused buffer, tallied in pieces short enough for the 16-bit counts.
    constexpr size_t kChunkBlocks = 448;
    constexpr quint64 kMostPerTally = 56 * WaveReader::kFrameSamples;
    static_assert(kMostPerTally < 65536);
    const auto buffer = std::make_unique_for_overwrite<qint16[]>(kChunkBlocks * WaveReader::kFrameSamples);
    auto cut = cuts.begin();
    quint64 base = 0;
    while (base < examined) {
        const size_t want = size_t(std::min<quint64>(kChunkBlocks, (examined - base) / WaveReader::kFrameSamples));
        const size_t n = reader.readFrames(buffer.get(), want);
        if (n == 0)
            break;
        for (quint64 at = base; at < base + n;) {
            while (*(cut + 1) <= at)
                ++cut;
            const quint64 to = std::min({*(cut + 1), base + n, at + kMostPerTally});
            const Tally piece = tally(buffer.get() + (at - base), size_t(to - at), levels);
            loud += piece.loud;
            quiet += piece.quiet;
            for (size_t w = 0; w < windows.size(); ++w) {
                if (windows[w].begin <= at && to <= windows[w].end)
                    extremes[w].add(piece);
            }
            at = to;
        }
        base += n;
    }
    reader.close();

    const auto &[w1, w2, w3, w4, w5] = extremes;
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
