/*
 * Answers one-shot position requests: each call makes its own source, parented to the shared
 * service, and asks it for a single update. The first positionUpdated or errorOccurred ends the
 * request through finish, which deletes the source later and calls back only if the receiver still
 * exists.
 */
#include "LocationService.h"

#include "AppConfig.h"
#include "VRDLog.h"

#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>

#include <memory>

LocationService &LocationService::sharedInstance()
{
    // Built on first use and shared by every caller.
    static LocationService service;
    return service;
}

void LocationService::requestLocation(int timeoutMs, QObject *receiver, Callback callback)
{
    const QString name = AppConfig::instance().value(QStringLiteral("location.source"));
    QGeoPositionInfoSource *source = nullptr;
    // "none" skips the source entirely; an empty setting takes the default, any other name a
    // plugin, which may also yield null.
    if (name != QLatin1String("none")) {
        source = name.isEmpty() ? QGeoPositionInfoSource::createDefaultSource(this)
                                : QGeoPositionInfoSource::createSource(name, this);
    }
    QPointer<QObject> guard(receiver);
    if (!source) {
        VRDLogInfo(QStringLiteral("no location source"));
        // Queued even here, so the callback never runs inside requestLocation itself.
        QTimer::singleShot(0, this, [guard, callback] {
            if (guard)
                callback(false, QGeoCoordinate());
        });
        return;
    }
    // City accuracy: network positioning is enough.
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    // Shared by both connected lambdas, so whichever signal comes second is ignored.
    auto done = std::make_shared<bool>(false);
    auto finish = [source, guard, callback, done](bool ok, const QGeoCoordinate &coordinate) {
        if (*done)
            return;
        *done = true;
        source->deleteLater();
        if (guard)
            callback(ok, coordinate);
    };
    connect(source, &QGeoPositionInfoSource::positionUpdated, this,
            [finish](const QGeoPositionInfo &info) { finish(info.isValid(), info.coordinate()); });
    connect(source, &QGeoPositionInfoSource::errorOccurred, this, [finish](QGeoPositionInfoSource::Error error) {
        VRDLogInfo(QStringLiteral("location request failed: %1").arg(int(error)));
        finish(false, QGeoCoordinate());
    });
    // A time-out comes back through errorOccurred, ending the request with ok false.
    source->requestUpdate(timeoutMs);
}
