#pragma once

#include <functional>
#include <optional>

class QIODevice;

// The length a QuickTime / MPEG-4 file declares, read from its box tree alone. No sample index
// is built and no size or count is trusted: only the boxes of the movie's header are visited
// (others are stepped over, the media too), the boxes, their depth and the bytes read are
// bounded, and nothing is allocated by a declared count.
namespace MovHeader {

// Seconds: for a fragmented movie, its longest track's over the movie's own samples and every
// fragment's runs (with the defaults of the fragment's and the movie's headers), else the
// fragment length of the movie extends header; otherwise the movie header's duration, and when
// that is 0 the longest video track's by its media header. Nothing when the file cannot be read, its
// boxes do not nest within their parents and the file, it has no or two movies, its header is
// compressed or declares more samples than the file holds (all tracks together, by the
// sample-size table, by the chunk tables and by the fragments' runs), a table holds more
// entries than its box, it holds more boxes or longer tables than any video of a phone does, or
// `interrupted` answers true (asked between boxes).
// A fragmented file that ends inside its last top-level box (a recorder killed while writing; not
// its movie), or after a fragment's header without its media, has the length of its complete
// fragments, every other bound kept.
// With `enoughAbove`, the walk of a fragmented file may stop once the fragments passed it: the
// length is then some value above it, and what follows is not read.
std::optional<double> declaredLength(QIODevice &file, const std::function<bool()> &interrupted,
                                     std::optional<double> enoughAbove = std::nullopt);

} // namespace MovHeader
