#pragma once

// The verdict on a take.
enum VoiceVerdict : int {
    VoiceVerdictUnreadable = -1,
    VoiceVerdictAccepted = 0,
    VoiceVerdictTooLoud = 1,
    VoiceVerdictTooQuiet = 2,
    VoiceVerdictLeadingPauseTooShort = 3,
    VoiceVerdictTrailingPauseTooShort = 4,
    VoiceVerdictLeadingPauseTooLong = 5,
    VoiceVerdictTrailingPauseTooLong = 6,
};

// Tests a 16 kHz 16-bit mono take: pauses at both ends (seconds), loudness against the
// mute threshold, minimum and maximum volume (sample amplitudes), and the share of loud
// samples among the non-quiet ones. Returns a VoiceVerdict. One pass over the file; the
// file is always closed on return.
int WaveCheck(const char *path, int muteThreshold, int minVolume, int maxVolume, double leadingMinPause,
              double trailingMinPause, double leadingMaxPause, double trailingMaxPause, double maxRatio);
