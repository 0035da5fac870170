#pragma once

#include <QString>

// Rewrites a recorder's WAV file in place without its "FLLR" filler chunk, so that the data
// chunk follows the format chunk. Only a chunk between the format chunk and the "data"
// chunk is removed; the samples are never touched. Files under 4096 bytes, files without
// the chunk and unreadable files are left as they are; a failed write leaves the file whole.
void removeFLLRfromWavHeader(const QString &path);
