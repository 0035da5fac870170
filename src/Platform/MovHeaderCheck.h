#pragma once

#include <functional>

class QIODevice;

// A look at a QuickTime / MPEG-4 file's boxes before FFmpeg reads them. FFmpeg sizes its
// sample index and several tables by the counts a header declares, before it reads their
// entries: a header of a few hundred bytes can make it allocate and fill gigabytes. The check
// reads only box headers and counts, never trusts a size, and refuses a file that declares more
// than it can hold.
namespace MovHeaderCheck {

// True when every sample table declares no more samples than the file has bytes (all tracks
// together, by the sample-size table, by the chunk tables and by the fragments' runs), no
// table holds more entries than its box, and the header is not compressed (its tables could not
// be checked). False as well when the file cannot be read, holds more boxes than any video of
// a phone does, or `interrupted` answers true (asked between boxes).
bool declaresOnlyWhatItHolds(QIODevice &file, const std::function<bool()> &interrupted);

} // namespace MovHeaderCheck
