#pragma once

// QuickTime / MPEG-4 files built box by box, for the tests of picked videos.

#include <QByteArray>
#include <QtEndian>

#include <algorithm>

namespace MovBuilder {

inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray be64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A box with a 64-bit size field.
inline QByteArray largeBox(const char *type, const QByteArray &payload)
{
    return be32(1) + QByteArray(type, 4) + be64(quint64(16 + payload.size())) + payload;
}

// A box with its version and flags.
inline QByteArray fullBox(const char *type, quint32 versionFlags, const QByteArray &payload)
{
    return box(type, be32(versionFlags) + payload);
}

inline QByteArray matrix()
{
    return be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x10000) + be32(0) + be32(0) + be32(0)
        + be32(0x40000000);
}

// Version 0: 32-bit times and duration.
inline QByteArray mvhd(quint32 timescale, quint32 duration)
{
    return fullBox("mvhd", 0, be32(0) + be32(0) + be32(timescale) + be32(duration) + be32(0x10000)
                                  + QByteArray("\x01\x00", 2) + QByteArray(10, '\0') + matrix() + QByteArray(24, '\0')
                                  + be32(2));
}

// Version 1: 64-bit times and duration.
inline QByteArray mvhd64(quint32 timescale, quint64 duration)
{
    return fullBox("mvhd", 1u << 24, be64(0) + be64(0) + be32(timescale) + be64(duration) + be32(0x10000)
                                         + QByteArray("\x01\x00", 2) + QByteArray(10, '\0') + matrix()
                                         + QByteArray(24, '\0') + be32(2));
}

inline QByteArray ftyp()
{
    return box("ftyp", QByteArray("qt  ", 4) + be32(0) + QByteArray("qt  ", 4));
}

// The description of one 16 x 16 video sample kind.
inline QByteArray stsd()
{
    // A visual sample description: 6 reserved, reference 1, then the picture's fields.
    const QByteArray jpeg = box("jpeg", QByteArray(6, '\0') + QByteArray("\x00\x01", 2) + QByteArray(16, '\0')
                                            + QByteArray("\x00\x10\x00\x10", 4) + be32(0x480000) + be32(0x480000)
                                            + be32(0) + QByteArray("\x00\x01", 2) + QByteArray(32, '\0')
                                            + QByteArray("\x00\x18\xff\xff", 4));
    return fullBox("stsd", 0, be32(1) + jpeg);
}

// The tables of `samples` samples of one byte, each of one time unit, in one chunk at `dataOffset`.
inline QByteArray sampleTables(quint32 samples, quint32 dataOffset)
{
    return fullBox("stts", 0, be32(1) + be32(samples) + be32(1))
        + fullBox("stsc", 0, be32(1) + be32(1) + be32(samples) + be32(1)) + fullBox("stsz", 0, be32(1) + be32(samples))
        + fullBox("stco", 0, be32(1) + be32(dataOffset));
}

// One video track with this sample table box, `seconds` long by its media header (time scale
// `timescale`); `inMinf` is added to its media information after the sample table.
inline QByteArray videoTrak(const QByteArray &stbl, quint32 timescale, double seconds, const QByteArray &inMinf = {})
{
    const QByteArray tkhd = fullBox("tkhd", 3, be32(0) + be32(0) + be32(1) + be32(0) + be32(10000)
                                                   + QByteArray(16, '\0') + matrix() + be32(16 << 16) + be32(16 << 16));
    const QByteArray mdhd = fullBox("mdhd", 0, be32(0) + be32(0) + be32(timescale) + be32(quint32(timescale * seconds))
                                                   + be32(0));
    const QByteArray hdlr = fullBox("hdlr", 0, QByteArray("mhlrvide", 8) + QByteArray(12, '\0') + QByteArray(1, '\0'));
    const QByteArray vmhd = fullBox("vmhd", 1, QByteArray(8, '\0'));
    const QByteArray dinf = box("dinf", fullBox("dref", 0, be32(1) + fullBox("url ", 1, {})));
    return box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", vmhd + dinf + stbl + inMinf)));
}

// A movie of 10 seconds (time scale 1000) whose one video track declares `samples` samples of one
// byte, followed by `mdatBytes` bytes of media data (its box header only when `headerOnly`: the
// caller makes the file that long).
inline QByteArray movDeclaring(quint32 samples, quint32 mdatBytes = 16, bool headerOnly = false)
{
    const auto moov = [&](quint32 dataOffset) {
        const QByteArray stbl = box("stbl", stsd() + sampleTables(samples, dataOffset));
        return box("moov", mvhd(1000, 10000) + videoTrak(stbl, std::max(samples / 10, 1u), 10));
    };
    const QByteArray head = ftyp() + moov(0);
    const QByteArray mdatHeader = be32(8 + mdatBytes) + QByteArray("mdat", 4);
    return ftyp() + moov(quint32(head.size() + 8)) + mdatHeader
        + (headerOnly ? QByteArray() : QByteArray(int(mdatBytes), '\x55'));
}

// A 10-second movie whose one track has its sample tables moved out of the sample table box into
// `place`, declaring `samples` samples of one byte in a file of a few hundred bytes.
inline QByteArray tablesUnder(const char *place, quint32 samples)
{
    const QByteArray track = videoTrak(box("stbl", stsd()), 1, 10, box(place, sampleTables(samples, 0)));
    return ftyp() + box("moov", mvhd(1000, 10000) + track) + box("mdat", QByteArray(16, 'x'));
}

} // namespace MovBuilder
