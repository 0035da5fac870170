#include "MovHeader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace {

constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | uchar(s[3]);
}

// A fragmented video of two minutes has a few thousand boxes, and the sample-to-chunk tables of
// one a few thousand entries.
constexpr int kMaxBoxes = 200000;
constexpr int kMaxDepth = 8;
constexpr qint64 kMaxTableBytes = 16 << 20;
// A phone's video has a picture, a sound and perhaps a few data tracks.
constexpr std::size_t kMaxTracks = 64;

// Adds, stopping at the largest value rather than wrapping.
void addSaturating(quint64 &total, quint64 value)
{
    total = value > ~quint64(0) - total ? ~quint64(0) : total + value;
}

class Scan
{
public:
    Scan(QIODevice &file, const std::function<bool()> &interrupted, std::optional<double> enoughAbove)
        : m_file(file)
        , m_size(quint64(std::max<qint64>(file.size(), 0)))
        , m_interrupted(interrupted)
        , m_enoughAbove(enoughAbove)
    {
    }

    bool run() { return walk(0, qint64(m_size), 0, nullptr, 0); }
    std::optional<double> length() const;

private:
    // A movie's or a track's time: units per second and length in them.
    struct Timing
    {
        quint64 timescale = 0;
        quint64 duration = 0;
        bool known = false; // all ones stands for an unknown length

        std::optional<double> seconds() const
        {
            if (!known || timescale == 0 || duration == 0)
                return std::nullopt;
            return double(duration) / double(timescale);
        }
    };

    struct Track
    {
        bool video = false;
        Timing media;
        std::optional<quint32> id;
        quint64 samples = 0; // in the movie's own sample tables
    };

    // A track's time over the movie and its fragments, by the track's number.
    struct TrackTime
    {
        quint32 id = 0;
        bool inMovie = false;
        quint64 timescale = 0;
        quint64 movieDuration = 0; // of the samples in the movie's own tables
        quint64 fragmentDuration = 0; // of the fragments' samples with a known duration
        quint64 defaultSamples = 0; // fragments' samples of the track's default duration
        quint64 defaultDuration = 0; // from the movie's track extends box
    };

    // The track fragment being walked: its track and the duration its header gives every sample.
    struct Fragment
    {
        TrackTime *track = nullptr;
        std::optional<quint64> sampleDuration;
    };

    // What one sample table says about its chunks: the samples it spreads over them.
    struct ChunkTable
    {
        quint64 chunks = 0;
        quint64 samples = 0; // of every stsc entry but the last
        bool hasEntries = false;
        quint64 lastFirst = 0;
        quint64 lastCount = 0;
    };

    bool read(qint64 pos, void *data, qint64 n)
    {
        return m_file.seek(pos) && m_file.read(static_cast<char *>(data), n) == n;
    }

    // Adds to a total that may not pass the file's size.
    bool addWithin(quint64 &total, quint64 value) const
    {
        total += std::min(value, m_size + 1);
        return total <= m_size;
    }

    bool walk(qint64 begin, qint64 end, int depth, ChunkTable *table, quint32 parent);
    // After a whole top-level box other than a fragment's header: what is counted so far stands,
    // whatever comes after it. True when the length has passed the limit, so the walk may stop.
    bool keepComplete();
    // The file ends inside its last top-level box, as a recorder killed while writing leaves it:
    // a fragmented movie keeps the fragments whose media is all there. False: no length.
    bool endsCut(quint32 type);
    bool box(quint32 type, qint64 payload, qint64 end, int depth, ChunkTable *table, quint32 parent);
    // Reads a table of `count` entries of `stride` bytes (16 at most) in blocks and hands each
    // entry to `each`, which may refuse it; its bytes count toward the tables' limit.
    template<typename Each>
    bool entries(qint64 first, quint64 count, qint64 stride, Each each);
    bool stsc(qint64 count, qint64 first, ChunkTable *table);
    bool tfhd(qint64 payload, qint64 end);
    bool trun(qint64 payload, qint64 end);
    // Sums the sample durations of a run's table of `count` entries of `stride` bytes.
    bool runDurations(qint64 first, quint64 count, qint64 stride, quint64 *total);
    TrackTime *trackTime(quint32 id);
    // The times of a movie or media header, version 0 or 1.
    bool timing(qint64 payload, qint64 end, Timing *timing);

    QIODevice &m_file;
    const quint64 m_size;
    const std::function<bool()> &m_interrupted;
    const std::optional<double> m_enoughAbove;
    int m_boxes = 0;
    qint64 m_tableBytes = 0; // of the tables read entry by entry
    quint64 m_samples = 0; // by the sample-size tables and the fragments' runs
    quint64 m_sampleBytes = 0; // by the sample-size tables of one size for all
    quint64 m_chunkSamples = 0; // by the chunk tables
    int m_movies = 0;
    std::optional<Timing> m_movie;
    std::optional<quint64> m_fragments; // in the movie's time scale
    Track *m_track = nullptr; // the track being walked
    std::optional<double> m_longestVideo;
    std::vector<TrackTime> m_trackTimes; // reserved once: fragments point into it
    Fragment *m_fragment = nullptr; // the track fragment being walked
    bool m_fragmented = false; // a fragment ran samples
    bool m_extended = false; // the movie says fragments follow
    std::vector<TrackTime> m_complete; // the track times at the last keepComplete
    bool m_completeFragmented = false;
    bool m_kept = false;
};

bool Scan::walk(qint64 begin, qint64 end, int depth, ChunkTable *table, quint32 parent)
{
    quint32 last = 0; // the type of the last whole box
    for (qint64 pos = begin; end - pos >= 8;) {
        if (++m_boxes > kMaxBoxes || (m_interrupted && m_interrupted()))
            return false;
        uchar head[16];
        if (!read(pos, head, 8))
            return false;
        quint64 size = qFromBigEndian<quint32>(head);
        const quint32 type = qFromBigEndian<quint32>(head + 4);
        qint64 header = 8;
        if (size == 1) {
            if (end - pos < 16)
                return depth == 0 && endsCut(type);
            if (!read(pos + 8, head + 8, 8))
                return false;
            size = qFromBigEndian<quint64>(head + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - pos); // up to the end of its parent
        }
        if (size < quint64(header))
            return false;
        // A box past its parent overlaps what follows, or the file was cut.
        if (size > quint64(end - pos))
            return depth == 0 && endsCut(type);
        const qint64 boxEnd = pos + qint64(size);
        if (!box(type, pos + header, boxEnd, depth, table, parent))
            return false;
        pos = boxEnd;
        last = type;
        if (depth == 0 && type != fourcc("moof") && keepComplete())
            return true;
    }
    // The file ends with a fragment's header, or within the head of the box after it: the
    // fragment's media is not there.
    if (depth == 0 && last == fourcc("moof"))
        return endsCut(last);
    return true;
}

bool Scan::keepComplete()
{
    m_complete = m_trackTimes;
    m_completeFragmented = m_fragmented;
    m_kept = true;
    if (!m_enoughAbove || !m_fragmented)
        return false;
    const std::optional<double> seconds = length();
    return seconds && *seconds > *m_enoughAbove;
}

bool Scan::endsCut(quint32 type)
{
    // A movie cut short cannot be read; a file that is not fragmented has its media indexed by a
    // movie that then names bytes that are not there.
    if (type == fourcc("moov") || !m_extended || !m_kept)
        return false;
    // The fragment header before the cut media counts for nothing: its samples are not all there.
    for (std::size_t i = 0; i < m_trackTimes.size(); ++i) {
        const TrackTime kept = i < m_complete.size() ? m_complete[i] : TrackTime{};
        m_trackTimes[i].fragmentDuration = kept.fragmentDuration;
        m_trackTimes[i].defaultSamples = kept.defaultSamples;
    }
    m_fragmented = m_completeFragmented;
    return true;
}

bool Scan::box(quint32 type, qint64 payload, qint64 end, int depth, ChunkTable *table, quint32 parent)
{
    const auto u32At = [this, payload, end](qint64 offset, quint32 *value) {
        uchar bytes[4];
        if (end - payload < offset + 4 || !read(payload + offset, bytes, 4))
            return false;
        *value = qFromBigEndian<quint32>(bytes);
        return true;
    };
    // Entries of `entrySize` bytes after a count at `countAt`: no more than the box holds.
    const auto tableFits = [end, payload, &u32At](qint64 countAt, qint64 entrySize, quint32 *count) {
        return u32At(countAt, count) && quint64(*count) * quint64(entrySize) <= quint64(end - payload - countAt - 4);
    };
    quint32 versionFlags = 0;
    quint32 count = 0;
    switch (type) {
    case fourcc("moov"):
        if (++m_movies > 1)
            return false; // which one the file means is anyone's guess
        return depth < kMaxDepth && walk(payload, end, depth + 1, table, type);
    case fourcc("trak"): {
        Track own;
        Track *const outer = std::exchange(m_track, &own);
        const bool walked = depth < kMaxDepth && walk(payload, end, depth + 1, table, type);
        m_track = outer;
        const std::optional<double> seconds = own.media.seconds();
        if (own.video && seconds)
            m_longestVideo = std::max(m_longestVideo.value_or(0), *seconds);
        if (!walked || !own.id)
            return walked;
        TrackTime *time = trackTime(*own.id);
        if (!time || time->inMovie)
            return false; // two tracks of one number: which the fragments extend is anyone's guess
        time->inMovie = true;
        time->timescale = own.media.timescale;
        // A fragmented movie's media header gives the length of the samples in the movie alone.
        time->movieDuration = own.samples > 0 && own.media.known ? own.media.duration : 0;
        return true;
    }
    case fourcc("traf"): {
        if (parent != fourcc("moof"))
            return true;
        if (depth >= kMaxDepth)
            return false;
        Fragment own;
        Fragment *const outer = std::exchange(m_fragment, &own);
        const bool walked = walk(payload, end, depth + 1, table, type);
        m_fragment = outer;
        return walked;
    }
    case fourcc("mvex"):
        if (parent == fourcc("moov"))
            m_extended = true;
        return depth < kMaxDepth && walk(payload, end, depth + 1, table, type);
    case fourcc("mdia"):
    case fourcc("minf"):
    case fourcc("edts"):
    case fourcc("moof"):
        return depth < kMaxDepth && walk(payload, end, depth + 1, table, type);
    case fourcc("tkhd"): {
        if (parent != fourcc("trak") || !m_track)
            return true;
        quint32 id = 0;
        if (!u32At(0, &versionFlags) || !u32At(versionFlags >> 24 == 1 ? 20 : 12, &id))
            return false;
        m_track->id = id;
        return true;
    }
    case fourcc("trex"): {
        if (parent != fourcc("mvex"))
            return true;
        quint32 id = 0;
        quint32 duration = 0;
        if (!u32At(4, &id) || !u32At(12, &duration))
            return false;
        TrackTime *time = trackTime(id);
        if (!time)
            return false;
        time->defaultDuration = duration;
        return true;
    }
    case fourcc("tfhd"):
        return parent != fourcc("traf") || tfhd(payload, end);
    case fourcc("mvhd"): {
        if (parent != fourcc("moov"))
            return true; // not the movie's
        Timing movie;
        if (m_movie || !timing(payload, end, &movie))
            return false;
        m_movie = movie;
        return true;
    }
    case fourcc("mdhd"):
        if (parent != fourcc("mdia") || !m_track)
            return true;
        return timing(payload, end, &m_track->media);
    case fourcc("hdlr"): {
        quint32 handler = 0;
        if (parent != fourcc("mdia") || !m_track)
            return true;
        if (!u32At(8, &handler))
            return false;
        m_track->video = handler == fourcc("vide");
        return true;
    }
    case fourcc("mehd"): {
        if (parent != fourcc("mvex"))
            return true;
        uchar bytes[8];
        if (!u32At(0, &versionFlags))
            return false;
        const qint64 width = versionFlags >> 24 == 1 ? 8 : 4;
        if (end - payload < 4 + width || !read(payload + 4, bytes, width))
            return false;
        m_fragments = width == 8 ? qFromBigEndian<quint64>(bytes) : qFromBigEndian<quint32>(bytes);
        return true;
    }
    case fourcc("stbl"): {
        ChunkTable own;
        if (depth >= kMaxDepth || !walk(payload, end, depth + 1, &own, type))
            return false;
        if (!own.hasEntries)
            return true;
        // The last entry runs to the last chunk; a first chunk past it names chunks that are not there.
        if (own.lastFirst > own.chunks)
            return false;
        return addWithin(m_chunkSamples, own.samples)
            && addWithin(m_chunkSamples, own.lastCount * (own.chunks - own.lastFirst + 1));
    }
    case fourcc("cmov"):
        return false; // a compressed header: its tables cannot be looked at
    case fourcc("stsz"): {
        quint32 sampleSize = 0;
        if (!u32At(4, &sampleSize))
            return false;
        if (sampleSize == 0 ? !tableFits(8, 4, &count) : !u32At(8, &count))
            return false;
        if (m_track)
            m_track->samples += count;
        return addWithin(m_samples, count) && (sampleSize == 0 || addWithin(m_sampleBytes, quint64(count) * sampleSize));
    }
    case fourcc("stz2"): {
        quint32 fieldSize = 0;
        if (!u32At(4, &fieldSize) || !u32At(8, &count))
            return false;
        fieldSize &= 0xff;
        if (m_track)
            m_track->samples += count;
        return (quint64(count) * fieldSize + 7) / 8 <= quint64(end - payload - 12) && addWithin(m_samples, count);
    }
    case fourcc("stco"):
    case fourcc("co64"): // the same chunk offsets, 64-bit wide
        if (!tableFits(4, type == fourcc("co64") ? 8 : 4, &count))
            return false;
        if (table)
            table->chunks += count;
        return true;
    case fourcc("stsc"):
        return tableFits(4, 12, &count) && stsc(count, payload + 8, table);
    case fourcc("stts"):
    case fourcc("ctts"):
        return tableFits(4, 8, &count);
    case fourcc("stss"):
    case fourcc("stps"):
        return tableFits(4, 4, &count);
    case fourcc("elst"):
        return u32At(0, &versionFlags) && tableFits(4, versionFlags >> 24 == 1 ? 20 : 12, &count);
    case fourcc("sbgp"):
        return u32At(0, &versionFlags) && tableFits(versionFlags >> 24 == 1 ? 12 : 8, 8, &count);
    case fourcc("trun"):
        return parent != fourcc("traf") || trun(payload, end);
    default:
        return true;
    }
}

bool Scan::timing(qint64 payload, qint64 end, Timing *timing)
{
    // Version and flags; creation and change times; time scale; duration. Version 1 has 64-bit
    // times and duration.
    uchar bytes[32];
    if (end - payload < 4 || !read(payload, bytes, 4) || bytes[0] > 1)
        return false;
    const bool wide = bytes[0] == 1;
    const qint64 size = wide ? 32 : 20;
    if (end - payload < size || !read(payload, bytes, size))
        return false;
    if (wide) {
        timing->timescale = qFromBigEndian<quint32>(bytes + 20);
        timing->duration = qFromBigEndian<quint64>(bytes + 24);
        timing->known = timing->duration != ~quint64(0);
    } else {
        timing->timescale = qFromBigEndian<quint32>(bytes + 12);
        timing->duration = qFromBigEndian<quint32>(bytes + 16);
        timing->known = timing->duration != 0xffffffffu;
    }
    return true;
}

std::optional<double> Scan::length() const
{
    if (!m_movie)
        return std::nullopt;
    // The movie's header of a fragmented file covers the samples in the movie alone, if any:
    // its length is that of its longest track over all its fragments.
    if (m_fragmented) {
        double longest = 0;
        for (const TrackTime &time : m_trackTimes) {
            if (!time.inMovie || time.timescale == 0)
                continue;
            const double ticks = double(time.movieDuration) + double(time.fragmentDuration)
                                 + double(time.defaultSamples) * double(time.defaultDuration);
            longest = std::max(longest, ticks / double(time.timescale));
        }
        if (longest > 0)
            return longest;
    }
    if (const std::optional<double> seconds = m_movie->seconds(); seconds && !m_fragmented)
        return seconds;
    if (m_fragments && *m_fragments > 0 && m_movie->timescale > 0)
        return double(*m_fragments) / double(m_movie->timescale);
    return m_fragmented ? std::nullopt : m_longestVideo;
}

Scan::TrackTime *Scan::trackTime(quint32 id)
{
    for (TrackTime &time : m_trackTimes) {
        if (time.id == id)
            return &time;
    }
    if (m_trackTimes.size() >= kMaxTracks)
        return nullptr;
    if (m_trackTimes.empty())
        m_trackTimes.reserve(kMaxTracks);
    m_trackTimes.push_back(TrackTime{.id = id});
    return &m_trackTimes.back();
}

bool Scan::tfhd(qint64 payload, qint64 end)
{
    // Version and flags, track number, then what the flags name: base data offset (8 bytes),
    // sample description (4), default sample duration (4), ...
    uchar bytes[8];
    if (!m_fragment || m_fragment->track || end - payload < 8 || !read(payload, bytes, 8))
        return false;
    const quint32 flags = qFromBigEndian<quint32>(bytes) & 0xffffff;
    m_fragment->track = trackTime(qFromBigEndian<quint32>(bytes + 4));
    if (!m_fragment->track)
        return false;
    if (!(flags & 0x8))
        return true;
    const qint64 at = 8 + ((flags & 0x1) ? 8 : 0) + ((flags & 0x2) ? 4 : 0);
    if (end - payload < at + 4 || !read(payload + at, bytes, 4))
        return false;
    m_fragment->sampleDuration = qFromBigEndian<quint32>(bytes);
    return true;
}

bool Scan::trun(qint64 payload, qint64 end)
{
    // Version and flags, sample count, data offset and first sample's flags as the flags say,
    // then per sample as the flags say: duration, size, flags, time offset.
    quint32 head[2];
    if (!m_fragment || !m_fragment->track || end - payload < 8 || !read(payload, head, 8))
        return false; // a run before its fragment's header names no track
    const quint32 flags = qFromBigEndian(head[0]);
    const quint64 count = qFromBigEndian(head[1]);
    const qint64 stride = qint64(std::popcount(flags & 0xf00u)) * 4;
    const qint64 first = 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
    if (!addWithin(m_samples, count) || count * quint64(stride) > quint64(std::max<qint64>(end - payload - first, 0)))
        return false;
    m_fragmented = true;
    TrackTime &track = *m_fragment->track;
    if (flags & 0x100) {
        quint64 total = 0;
        if (!runDurations(payload + first, count, stride, &total))
            return false;
        addSaturating(track.fragmentDuration, total);
    } else if (m_fragment->sampleDuration) {
        addSaturating(track.fragmentDuration, count * *m_fragment->sampleDuration);
    } else {
        addSaturating(track.defaultSamples, count); // the movie's default, wherever its box is
    }
    return true;
}

template<typename Each>
bool Scan::entries(qint64 first, quint64 count, qint64 stride, Each each)
{
    m_tableBytes += qint64(count) * stride;
    if (m_tableBytes > kMaxTableBytes)
        return false;
    constexpr qint64 kBlock = 1024;
    uchar bytes[kBlock * 16];
    for (quint64 done = 0; done < count;) {
        if (m_interrupted && m_interrupted())
            return false;
        const qint64 n = qint64(std::min<quint64>(kBlock, count - done));
        if (!read(first + qint64(done) * stride, bytes, n * stride))
            return false;
        for (qint64 i = 0; i < n; ++i) {
            if (!each(bytes + i * stride))
                return false;
        }
        done += quint64(n);
    }
    return true;
}

bool Scan::runDurations(qint64 first, quint64 count, qint64 stride, quint64 *total)
{
    return entries(first, count, stride, [total](const uchar *entry) {
        addSaturating(*total, qFromBigEndian<quint32>(entry));
        return true;
    });
}

bool Scan::stsc(qint64 count, qint64 first, ChunkTable *table)
{
    // Entries: first chunk, samples per chunk, description.
    return entries(first, quint64(count), 12, [this, table](const uchar *entry) {
        const quint64 firstChunk = std::max<quint32>(qFromBigEndian<quint32>(entry), 1);
        const quint64 perChunk = qFromBigEndian<quint32>(entry + 4);
        if (table && table->hasEntries) {
            const quint64 span = firstChunk > table->lastFirst ? firstChunk - table->lastFirst : 0;
            if (!addWithin(table->samples, table->lastCount * span))
                return false;
        }
        if (table) {
            table->hasEntries = true;
            table->lastFirst = firstChunk;
            table->lastCount = perChunk;
        }
        return true;
    });
}

} // namespace

std::optional<double> MovHeader::declaredLength(QIODevice &file, const std::function<bool()> &interrupted,
                                                std::optional<double> enoughAbove)
{
    if (!file.isOpen() || file.isSequential())
        return std::nullopt;
    Scan scan(file, interrupted, enoughAbove);
    if (!scan.run())
        return std::nullopt;
    return scan.length();
}
