/*
 * Builds and reads WAV files made of RIFF chunks. canonicalHeader writes the fixed 44-byte header
 * for a known data length. walkChunks steps over chunk headers, and open uses it to find the "fmt
 * " and "data" chunks. open checks the format, clamps the data length to what the file really
 * holds, and leaves the file positioned at the first sample. read and atEnd then consume the data
 * chunk in order, and close resets the counts.
 */
#include "WavFile.h"

#include <QtEndian>

QAudioFormat WavFile::recordingFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray WavFile::canonicalHeader(const QAudioFormat &format, quint32 dataBytes)
{
    const quint16 channels = quint16(format.channelCount());
    const quint16 bits = quint16(format.bytesPerSample() * 8);
    const quint32 rate = quint32(format.sampleRate());
    const quint16 tag = format.sampleFormat() == QAudioFormat::Float ? 3 : 1;
    QByteArray h(44, '\0');
    char *p = h.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the samples, so 32000 bytes of audio give 32036.
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(tag, p + 20);
    qToLittleEndian<quint16>(channels, p + 22);
    qToLittleEndian<quint32>(rate, p + 24);
    // Byte rate, then block align: for recordingFormat that is 16000 × 1 × 2 = 32000 bytes per
    // second, with 2-byte blocks.
    qToLittleEndian<quint32>(rate * channels * (bits / 8), p + 28);
    qToLittleEndian<quint16>(quint16(channels * (bits / 8)), p + 32);
    qToLittleEndian<quint16>(bits, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

bool WavFile::walkChunks(QIODevice &device, const std::function<bool(const WavChunk &)> &visit)
{
    if (!device.seek(0))
        return false;
    const QByteArray riff = device.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    qint64 pos = 12;
    const qint64 size = device.size();
    // Stops once fewer than 8 bytes are left, which is too few for another chunk header.
    while (pos + 8 <= size) {
        if (!device.seek(pos))
            return false;
        const QByteArray head = device.read(8);
        if (head.size() != 8)
            return false;
        WavChunk chunk{head.left(4), pos, qFromLittleEndian<quint32>(head.constData() + 4)};
        // Chunks are padded to an even length, so a 5-byte chunk at offset 12 ends at 12 + 8 + 5 +
        // 1 = 26.
        const qint64 end = pos + 8 + chunk.size + (chunk.size & 1);
        // Only a "data" chunk may claim more bytes than the file has. It is still visited, and its
        // real length is clamped later in open.
        if (end > size && chunk.id != "data")
            return false;
        // A visitor that returns false ends the walk early, and the walk still counts as a
        // success.
        if (!visit(chunk))
            return true;
        pos = end;
    }
    return true;
}

bool WavFile::open(const QString &path, QString *error)
{
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, m_file.errorString());
        return false;
    }
    QByteArray fmt;
    WavChunk data;
    const bool walked = walkChunks(m_file, [&](const WavChunk &c) {
        if (c.id == "fmt ") {
            // Reads at most 64 bytes of the format body. open needs only the first 16.
            m_file.seek(c.offset + 8);
            fmt = m_file.read(qMin<quint32>(c.size, 64));
        } else if (c.id == "data") {
            data = c;
            return false;
        }
        return true;
    });
    if (!walked || fmt.size() < 16 || data.id.isEmpty()) {
        *error = QStringLiteral("%1 is not a WAV file").arg(path);
        close();
        return false;
    }
    // Fields of the format body: tag at byte 0, channels at 2, rate at 4 and bits per sample at
    // 14.
    const quint16 tag = qFromLittleEndian<quint16>(fmt.constData());
    const int channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
    const quint32 rate = qFromLittleEndian<quint32>(fmt.constData() + 4);
    const int bits = qFromLittleEndian<quint16>(fmt.constData() + 14);
    QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
    // Tag 0xFFFE is treated like plain PCM, and its bit depth alone picks the sample format.
    if (tag == 3 && bits == 32)
        sample = QAudioFormat::Float;
    else if (tag == 1 || tag == 0xFFFE)
        sample = bits == 8 ? QAudioFormat::UInt8 : bits == 16 ? QAudioFormat::Int16
                 : bits == 32 ? QAudioFormat::Int32 : QAudioFormat::Unknown;
    if (sample == QAudioFormat::Unknown || channels < 1) {
        *error = QStringLiteral("%1: unsupported sample format").arg(path);
        close();
        return false;
    }
    // What recorders produce; other rates make the conversion to 16 kHz stall or balloon.
    if (rate < kMinSampleRate || rate > kMaxSampleRate) {
        *error = QStringLiteral("%1: sample rate %2 Hz, only %3 to %4 Hz are read")
                     .arg(path).arg(rate).arg(kMinSampleRate).arg(kMaxSampleRate);
        close();
        return false;
    }
    m_format.setSampleFormat(sample);
    m_format.setChannelCount(channels);
    m_format.setSampleRate(int(rate));
    // A data chunk with a file size of 8044 and the chunk at offset 36 is capped at 8000 bytes,
    // whatever size it declares.
    m_dataSize = qMin<qint64>(data.size, m_file.size() - data.offset - 8);
    m_remaining = m_dataSize;
    m_file.seek(data.offset + 8);
    return true;
}

void WavFile::close()
{
    m_file.close();
    m_dataSize = 0;
    m_remaining = 0;
}

qint64 WavFile::read(char *data, qint64 max)
{
    // Never reads past the data chunk. An error or EOF zeroes m_remaining so atEnd turns true.
    const qint64 got = m_file.read(data, qMin(max, m_remaining));
    if (got <= 0) {
        m_remaining = 0;
        return 0;
    }
    m_remaining -= got;
    return got;
}
