#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QFile>

#include <functional>

// A RIFF chunk: its tag, the offset of the tag in the file, and its declared size.
struct WavChunk
{
    QByteArray id;
    qint64 offset = 0;
    quint32 size = 0;
};

// Linear-PCM WAV files: the canonical header the recorder writes, the chunk walk, and
// sequential reading of the data chunk.
class WavFile
{
public:
    // 16000 Hz, 16-bit signed, one channel: what every take is recorded in.
    static QAudioFormat recordingFormat();
    // The 44-byte header of a PCM file holding dataBytes of samples.
    static QByteArray canonicalHeader(const QAudioFormat &format, quint32 dataBytes);
    // Visits the chunks after the "WAVE" form type in order until the visitor returns false
    // or the chunks run out. False when the device does not start with RIFF/WAVE or a chunk
    // runs past the end (the "data" chunk may be short: recorders that died leave it so).
    static bool walkChunks(QIODevice &device, const std::function<bool(const WavChunk &)> &visit);

    static constexpr quint32 kMinSampleRate = 8000;
    static constexpr quint32 kMaxSampleRate = 192000;

    // Opens a PCM file (integer 8/16/32-bit or 32-bit float, 8000 to 192000 Hz) at its first sample.
    bool open(const QString &path, QString *error);
    void close();
    QAudioFormat format() const { return m_format; }
    qint64 dataSize() const { return m_dataSize; }
    // Reads up to max bytes of samples; 0 at the end of the data chunk.
    qint64 read(char *data, qint64 max);
    bool atEnd() const { return m_remaining <= 0; }

private:
    QFile m_file;
    QAudioFormat m_format;
    qint64 m_dataSize = 0;
    qint64 m_remaining = 0;
};
