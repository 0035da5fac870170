#pragma once

#include <QGeoCoordinate>
#include <QObject>

#include <functional>

// One-shot location requests at city accuracy. The source is the platform's default, or the
// plugin named by the setting location.source ("none": no source, every request fails).
class LocationService : public QObject
{
    Q_OBJECT
public:
    // ok is false on a time-out, a refusal, an error or without a source; the callback runs
    // once, on the main thread.
    using Callback = std::function<void(bool ok, const QGeoCoordinate &coordinate)>;

    static LocationService &sharedInstance();

    void requestLocation(int timeoutMs, QObject *receiver, Callback callback);

private:
    LocationService() = default;
};
