#pragma once

#include <QString>

#include <functional>

// Re-encodes one audio file with FFmpeg: any input libavformat reads, into AAC in an MPEG-4
// audio file (what the recordings list plays) or into a 16-bit PCM WAV (what AudioPlayer
// plays). Sample rate and channel count are kept.
namespace AudioTranscoder {
enum class Target { AacM4a, PcmWav };

// Called between packets; may block (a paused conversion). Returning false cancels.
using Checkpoint = std::function<bool()>;

// Whether this FFmpeg build has the native AAC encoder.
bool aacEncoderAvailable();

// False with a reason on any failure or cancel; no partial output is left behind then.
bool transcode(const QString &source, const QString &destination, Target target,
               const Checkpoint &checkpoint = {}, QString *error = nullptr);
} // namespace AudioTranscoder
