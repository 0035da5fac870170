/*
 * Builds VoiceCheckSettings from a task's JSON configuration. Each key is read as a number: a
 * string goes through VRDAddition::floatValue, any other value is read as a JSON number that
 * defaults to 0. The number is then clamped to its range, with NaN read as 0.
 */
#include "VoiceCheckSettings.h"

#include "VRDAddition.h"

#include <algorithm>
#include <cmath>

namespace {

double numberOf(const QJsonObject &configuration, const char *key)
{
    const QJsonValue v = configuration.value(QLatin1String(key));
    return v.isString() ? double(VRDAddition::floatValue(v.toString())) : v.toDouble(0);
}

double bounded(double value, double high)
{
    // std::clamp passes NaN through unchanged, so NaN is mapped to 0 first. For example, a minimum
    // pause of 90 seconds becomes 60, and -5 becomes 0.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, high);
}

// Truncated toward zero, as the check takes its thresholds.
int amplitude(const QJsonObject &configuration, const char *key)
{
    return int(bounded(numberOf(configuration, key), 32767));
}

} // namespace

VoiceCheckSettings VoiceCheckSettings::fromConfiguration(const QJsonObject &configuration)
{
    VoiceCheckSettings s;
    s.muteThreshold = amplitude(configuration, "voice_mute_treshold");
    s.minVolume = amplitude(configuration, "voice_min_vol");
    s.maxVolume = amplitude(configuration, "voice_max_vol");
    s.minMute = bounded(numberOf(configuration, "voice_min_mute"), kMaxPauseSeconds);
    s.maxMute = bounded(numberOf(configuration, "voice_max_mute"), kMaxPauseSeconds);
    s.maxRatio = bounded(numberOf(configuration, "voice_max_ratio"), 1);
    return s;
}
