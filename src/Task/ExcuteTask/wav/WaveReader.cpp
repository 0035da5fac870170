#include "WaveReader.h"

#include "VRDLog.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

WaveReader::~WaveReader()
{
    close();
}

void WaveReader::close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_offset = -1;
}

int WaveReader::fail(int code, const char *format, const char *path)
{
    const int err = errno;
    const char *text = std::strerror(err);
    VRDLogError(path ? QString::asprintf(format, path, err, text) : QString::asprintf(format, err, text));
    return code;
}

int WaveReader::WaveOpen(const char *path, int, int)
{
    close();
    m_channels = 0;
    m_byteRate = 0;
    m_bitsPerSample = 0;
    m_dataSize = 0;
    m_sampleCount = 0;

    errno = 0;
    m_file = std::fopen(path, "r");
    if (!m_file)
        return fail(-1, "wav file %s open failure!\t: %d (%s)\n", path);

    unsigned char header[36];
    errno = 0;
    if (std::fread(header, 1, sizeof header, m_file) != sizeof header)
        return fail(-2, "read wave header error!\t: %d (%s)\n");
    m_channels = qFromLittleEndian<quint16>(header + 22);
    m_byteRate = qFromLittleEndian<quint32>(header + 28);
    m_bitsPerSample = qFromLittleEndian<quint16>(header + 34);

    // Whatever lies between the format chunk and the first 'd' (a filler chunk) is skipped.
    char tag[4];
    int c;
    errno = 0;
    while ((c = std::fgetc(m_file)) != EOF && c != 'd') {
    }
    if (c == EOF)
        return fail(-3, "read header data error!\t: %d (%s)\n");
    tag[0] = 'd';
    if (std::fread(tag + 1, 1, 3, m_file) != 3)
        return fail(-3, "read header data error!\t: %d (%s)\n");
    unsigned char length[4];
    errno = 0;
    if (std::fread(length, 1, 4, m_file) != 4)
        return fail(-4, "read length error!\t: %d (%s)\n");
    if (std::memcmp(tag, "data", 4) != 0)
        return fail(-5, "cannot read wav data!\t: %d (%s)\n");
    m_dataSize = qFromLittleEndian<quint32>(length);

    if (m_bitsPerSample >= 8 && m_channels != 0)
        m_sampleCount = m_dataSize / (m_bitsPerSample / 8u) / m_channels;
    return 0;
}

const qint16 *WaveReader::WaveReadFrame()
{
    return readFrames(m_frame, 1) ? m_frame : nullptr;
}

size_t WaveReader::readFrames(qint16 *out, size_t blocks)
{
    if (!m_file || blocks == 0)
        return 0;
    // Straight from the file where the stream's reads of the header left off: through the
    // stream, every read of many blocks would take two system calls (the rest of its buffer, then
    // the remainder past the last whole buffer), which cost more than the check itself.
    if (m_offset < 0 && (m_offset = std::ftell(m_file)) < 0)
        return 0;
    char *const bytes = reinterpret_cast<char *>(out);
    const size_t wanted = blocks * kFrameSamples * sizeof(qint16);
    size_t read = 0;
    while (read < wanted) {
        const ssize_t n = ::pread(fileno(m_file), bytes + read, wanted - read, off_t(m_offset + qint64(read)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        read += size_t(n);
    }
    // Whole samples only: a trailing odd byte is not a sample.
    const size_t got = read / sizeof(qint16);
    m_offset += qint64(got * sizeof(qint16));
    if (got == 0)
        return 0;
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (size_t i = 0; i < got; ++i)
            out[i] = qFromLittleEndian(out[i]);
    }
    const size_t padded = (got + kFrameSamples - 1) / kFrameSamples * kFrameSamples;
    std::fill(out + got, out + padded, qint16(0));
    return padded;
}
