#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdio>

// Reads a WAV take block by block. The check owns one per run, so two checks never share
// a file handle. Every sample is read as signed 16-bit little-endian, whatever the header
// says: the recorder writes nothing else.
class WaveReader
{
public:
    static constexpr int kFrameSamples = 1152;

    WaveReader() = default;
    ~WaveReader();
    WaveReader(const WaveReader &) = delete;
    WaveReader &operator=(const WaveReader &) = delete;

    // 0 when the file is open and positioned at the first sample; -1 cannot open, -2 short
    // header, -3 no data tag, -4 no data length, -5 the tag is not "data". The two ints are
    // not used.
    int WaveOpen(const char *path, int, int);
    // The next block of samples (a short last block is padded with zeros), or nullptr when
    // no sample could be read.
    const qint16 *WaveReadFrame();
    // Up to `blocks` whole blocks into `out` in one read, a short last block padded with
    // zeros as WaveReadFrame does. Returns the number of samples stored (a multiple of the
    // block size), 0 at the end of the file.
    size_t readFrames(qint16 *out, size_t blocks);
    void close();

    quint16 channelCount() const { return m_channels; }
    quint32 byteRate() const { return m_byteRate; }
    quint16 bitsPerSample() const { return m_bitsPerSample; }
    quint32 dataSize() const { return m_dataSize; }
    quint32 sampleCount() const { return m_sampleCount; }

private:
    int fail(int code, const char *format, const char *path = nullptr);

    std::FILE *m_file = nullptr;
    qint64 m_offset = -1; // of the next sample, once the samples are read
    quint16 m_channels = 0;
    quint32 m_byteRate = 0;
    quint16 m_bitsPerSample = 0;
    quint32 m_dataSize = 0;
    quint32 m_sampleCount = 0;
    qint16 m_frame[kFrameSamples] = {};
};
