#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <vector>

// Turns PCM of any format Qt knows into the recording format (16000 Hz, 16-bit, mono), in a
// stream: channels are averaged and the rate is converted by linear interpolation. Used only
// where a device or file refuses the recording format.
class PcmConverter
{
public:
    explicit PcmConverter(const QAudioFormat &from);

    QByteArray convert(const char *data, qint64 size);
    // The samples of whole frames, channels averaged, in [-1, 1].
    static std::vector<float> monoFloats(const QAudioFormat &format, const char *data, qint64 size);
    static std::vector<float> monoFloats(const QByteArray &recordingPcm);

private:
    QAudioFormat m_from;
    bool m_passThrough = false;
    double m_step = 1.0;
    double m_pos = 0.0;
    float m_last = 0.0f;
    bool m_hasLast = false;
    QByteArray m_partial;
};
