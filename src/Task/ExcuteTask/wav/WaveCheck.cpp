#include "WaveCheck.h"

#include "WaveReader.h"

#include <algorithm>
#include <cstdio>

namespace {
struct Extremes
{
    int max = 0;
    int min = 0;
    void add(int h)
    {
        max = std::max(max, h);
        min = std::min(min, h);
    }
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
    quint32 loud = 0;
    quint32 quiet = 0;
    Extremes w1, w2, w3, w4, w5;

    // Only whole blocks are examined; the remainder after the last one is not.
    const quint32 blocks = N / WaveReader::kFrameSamples;
    for (quint32 block = 0; block < blocks; ++block) {
        const qint16 *frame = reader.WaveReadFrame();
        if (!frame)
            break;
        for (int i = 0; i < WaveReader::kFrameSamples; ++i) {
            const int H = frame[i];
            const double G = double(block) * WaveReader::kFrameSamples + i;
            if (H > L || H < -L)
                ++loud;
            else if (-T < H && H < T)
                ++quiet;
            if (G < A)
                w1.add(H);
            if (A <= G && G < C)
                w2.add(H);
            if (G >= trailingMinStart && G >= trailingMaxStart)
                w3.add(H);
            if (trailingMaxStart <= G && G < trailingMinStart)
                w4.add(H);
            if (G < trailingMaxStart)
                w5.add(H);
        }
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
