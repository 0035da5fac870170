/*
 * Removes a WAV file's first FLLR chunk that follows "fmt ", then rewrites the file. The whole
 * file is read, its chunks are walked up to "data", the filler is cut, and the RIFF size is
 * lowered to match. Files under 4096 bytes, and files with no data chunk or no such filler, are
 * left untouched.
 */
#include "VRDHelperAudio.h"

#include "Paths.h"
#include "SafeFile.h"
#include "VRDLog.h"
#include "WavFile.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

void removeFLLRfromWavHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VRDLogError(QStringLiteral("cannot read %1: %2").arg(Paths::abbreviateWithTilde(path), file.errorString()));
        return;
    }
    QByteArray data = file.readAll();
    file.close();
    if (data.size() < 4096)
        return;

    // Walk the chunks, not the bytes: audio that happens to spell "FLLR" stays as it is.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    bool seenFormat = false;
    bool seenData = false;
    WavChunk filler;
    WavFile::walkChunks(buffer, [&](const WavChunk &c) {
        if (c.id == "data") {
            seenData = true;
            return false;
        }
        if (c.id == "fmt ")
            seenFormat = true;
        else if (c.id == "FLLR" && seenFormat && filler.id.isEmpty())
            filler = c;
        return true;
    });
    buffer.close();
    if (!seenData || filler.id.isEmpty())
        return;

    // The length is the 8-byte chunk header plus the payload plus a pad byte for odd sizes. A size
    // of 4044 removes 4052 bytes; a size of 3 removes 12.
    const qint64 length = 8 + qint64(filler.size) + (filler.size & 1);
    const qint32 riffSize = qFromLittleEndian<qint32>(data.constData() + 4);
    data.remove(filler.offset, length);
    // The RIFF size at byte 4 counts everything after it, so it shrinks by exactly the removed
    // length.
    qToLittleEndian<qint32>(qint32(riffSize - length), data.data() + 4);

    QString error;
    if (!SafeFile::write(path, data, &error))
        VRDLogError(QStringLiteral("cannot rewrite %1: %2").arg(Paths::abbreviateWithTilde(path), error));
}
