#include "VRDAsset.h"

#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

VRDAsset VRDAsset::assetWithPath(const QString &path)
{
    VRDAsset asset;
    asset.m_path = path;
    return asset;
}

VRDAsset VRDAsset::assetWithRelativePath(const QString &relativePath)
{
    VRDAsset asset = assetWithPath(Paths::expandTilde(relativePath));
    asset.m_relativePath = relativePath;
    return asset;
}

QString VRDAsset::name() const
{
    return QFileInfo(m_path).fileName();
}

double VRDAsset::durationTime() const
{
    return durationOfFile(m_path);
}

double VRDAsset::methodDurationTime() const
{
    return durationOfFile(m_path);
}

namespace {

// RIFF/WAVE: the data chunk's size over the format's byte rate. A data size larger than the
// file (a recorder that never patched it) counts only the bytes present.
double wavDuration(QFile &file)
{
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return 0;
    quint32 byteRate = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return 0;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const qint64 body = file.pos();
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(16);
            if (fmt.size() < 16)
                return 0;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                return 0;
            const qint64 present = qMin<qint64>(size, file.size() - body);
            return double(present) / byteRate;
        }
        if (!file.seek(body + size + (size & 1)))
            return 0;
    }
    return 0;
}

// Box header at the file's position: type and the offset of the next box; false at a bad box.
bool readBox(QFile &file, qint64 end, QByteArray *type, qint64 *bodyStart, qint64 *next)
{
    const qint64 start = file.pos();
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return false;
    quint64 size = qFromBigEndian<quint32>(head.constData());
    *type = head.mid(4, 4);
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() < 8)
            return false;
        size = qFromBigEndian<quint64>(large.constData());
    } else if (size == 0) {
        size = quint64(end - start);
    }
    *bodyStart = file.pos();
    if (size < quint64(*bodyStart - start) || size > quint64(end - start))
        return false;
    *next = start + qint64(size);
    return true;
}

// ISO base media (MP4, M4A): moov > mvhd holds the time scale and the duration.
double mp4Duration(QFile &file)
{
    qint64 end = file.size();
    qint64 pos = 0;
    bool inMoov = false;
    while (pos < end && file.seek(pos)) {
        QByteArray type;
        qint64 body = 0, next = 0;
        if (!readBox(file, end, &type, &body, &next))
            return 0;
        if (!inMoov && type == "moov") {
            inMoov = true;
            pos = body;
            end = next;
            continue;
        }
        if (inMoov && type == "mvhd") {
            const QByteArray v = file.read(1);
            if (v.isEmpty())
                return 0;
            const bool wide = v.at(0) == 1;
            const QByteArray fields = file.read(wide ? 31 : 19);
            if (fields.size() < (wide ? 31 : 19))
                return 0;
            // After 3 flag bytes: creation and modification times, time scale, duration.
            const char *p = fields.constData() + 3 + (wide ? 16 : 8);
            const quint32 scale = qFromBigEndian<quint32>(p);
            const quint64 duration = wide ? qFromBigEndian<quint64>(p + 4) : qFromBigEndian<quint32>(p + 4);
            const bool unknown = wide ? duration == ~quint64(0) : duration == 0xFFFFFFFFu;
            if (scale == 0 || unknown)
                return 0;
            return double(duration) / scale;
        }
        pos = next;
    }
    return 0;
}

} // namespace

double VRDAsset::durationOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray magic = file.peek(12);
    double seconds = 0;
    if (magic.startsWith("RIFF"))
        seconds = wavDuration(file);
    else if (magic.mid(4, 4) == "ftyp")
        seconds = mp4Duration(file);
    // No take or call lasts a week: a longer header is damaged, and its duration unknown.
    constexpr double kLongestRecording = 7 * 24 * 3600;
    return seconds > 0 && seconds <= kLongestRecording ? seconds : 0;
}
