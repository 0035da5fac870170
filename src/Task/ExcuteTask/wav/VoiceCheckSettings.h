#pragma once

#include <QJsonObject>

// The voice check's thresholds from a task's configuration ("voice_min_mute" and the other
// "voice_" keys). Each is read by its leading number (a missing or unreadable key reads 0) and
// kept within what a take can mean, so that no server value stops the countdown or the check.
struct VoiceCheckSettings
{
    int muteThreshold = 0; // sample amplitudes, 0 to 32767
    int minVolume = 0;
    int maxVolume = 0;
    double minMute = 0; // seconds, 0 to kMaxPauseSeconds
    double maxMute = 0;
    double maxRatio = 0; // a share, 0 to 1

    static constexpr double kMaxPauseSeconds = 60;

    static VoiceCheckSettings fromConfiguration(const QJsonObject &configuration);
    // The countdown's tick: a third of the minimum pause.
    double countdownInterval() const { return minMute / 3; }
};
