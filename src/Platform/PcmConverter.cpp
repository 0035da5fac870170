/*
 * Turns a stream of PCM chunks into 16-bit little-endian mono samples at the recording rate.
 * monoFloats averages the channels of each whole frame into a float. convert keeps any partial
 * frame in m_partial and puts the previous chunk's last sample in front of the new ones. It then
 * interpolates linearly at positions that advance by m_step, and carries the leftover position
 * into the next call. A source already in the recording format is copied through.
 */
#include "PcmConverter.h"

#include "WavFile.h"

#include <QtEndian>

#include <cmath>

PcmConverter::PcmConverter(const QAudioFormat &from)
    : m_from(from)
    , m_passThrough(from == WavFile::recordingFormat())
    , m_step(double(from.sampleRate()) / WavFile::recordingFormat().sampleRate())
{
}

std::vector<float> PcmConverter::monoFloats(const QAudioFormat &format, const char *data, qint64 size)
{
    const int frameBytes = format.bytesPerFrame();
    const int sampleBytes = format.bytesPerSample();
    const int channels = format.channelCount();
    std::vector<float> out;
    // An invalid format has no frame size, so the result is empty.
    if (frameBytes <= 0)
        return out;
    out.reserve(size_t(size / frameBytes));
    // A trailing partial frame is ignored.
    for (qint64 f = 0; f + frameBytes <= size; f += frameBytes) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += format.normalizedSampleValue(data + f + c * sampleBytes);
        out.push_back(sum / float(channels));
    }
    return out;
}

std::vector<float> PcmConverter::monoFloats(const QByteArray &recordingPcm)
{
    return monoFloats(WavFile::recordingFormat(), recordingPcm.constData(), recordingPcm.size());
}

QByteArray PcmConverter::convert(const char *data, qint64 size)
{
    // A chunk of odd size would split a 16-bit sample, so it goes through the buffering path
    // instead.
    if (m_passThrough && m_partial.isEmpty() && size % 2 == 0)
        return QByteArray(data, size);
    m_partial.append(data, size);
    const int frameBytes = m_from.bytesPerFrame();
    if (frameBytes <= 0)
        return {};
    // Only whole frames are converted. For example, 7 bytes with 4-byte frames converts 4 bytes
    // and keeps 3 in m_partial.
    const qint64 whole = m_partial.size() / frameBytes * frameBytes;
    std::vector<float> in;
    if (m_hasLast)
        in.push_back(m_last);
    const std::vector<float> fresh = monoFloats(m_from, m_partial.constData(), whole);
    in.insert(in.end(), fresh.begin(), fresh.end());
    m_partial.remove(0, whole);
    if (in.empty())
        return {};

    QByteArray out;
    out.reserve(qsizetype(double(in.size()) / m_step + 2) * 2);
    // Interpolation needs in[i + 1], so the position must stay below the last index.
    while (m_pos + 1 < double(in.size())) {
        const size_t i = size_t(m_pos);
        const double frac = m_pos - double(i);
        const double v = in[i] * (1 - frac) + in[i + 1] * frac;
        // The sample is scaled and clamped, so 1.0 gives 32767 and anything past the range is cut
        // off.
        const qint16 s = qint16(std::clamp(std::lround(v * 32767.0), -32768L, 32767L));
        char le[2];
        qToLittleEndian<qint16>(s, le);
        out.append(le, 2);
        m_pos += m_step;
    }
    // The position is rebased so that the last sample becomes index 0 next time. For example, with
    // 5 inputs and a step of 3, positions 0 and 3 are emitted and m_pos reaches 6, which becomes
    // 2.
    m_pos -= double(in.size() - 1);
    m_last = in.back();
    m_hasLast = true;
    return out;
}
