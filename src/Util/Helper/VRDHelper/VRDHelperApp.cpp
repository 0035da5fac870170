/*
 * Reads the distribution channel from a property list and the version and bundle name from
 * AppConfig. channelIdFromPlist walks the XML with a depth counter so that only the entries
 * directly inside the top-level dict are examined.
 */
#include "VRDHelper.h"

#include "AppConfig.h"

#include <QFile>
#include <QXmlStreamReader>

// The bundle's "PushConfig" property list is a Qt resource of the executable; builds without it
// belong to the App Store channel.
static const char kPushConfigResource[] = ":/PushConfig.plist";

QString VRDHelper::channelId()
{
    return channelIdFromPlist(QLatin1String(kPushConfigResource));
}

QString VRDHelper::channelIdFromPlist(const QString &plistPath)
{
    const QString fallback = QStringLiteral("App Store");
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    // Top-level <dict>: a <key>CHANNEL</key> followed by its <string>.
    QXmlStreamReader xml(&file);
    // For example, key NAME, string x, key CHANNEL, string beta at depth 3 gives "beta"; an XML
    // error ends the loop and yields the fallback.
    int depth = 0;
    bool channelKey = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth != 3) // plist > dict > entries
            continue;
        const QStringView tag = xml.name();
        if (tag == QLatin1String("key")) {
            // readElementText consumes the closing tag, so the loop never sees that EndElement;
            // depth is lowered here by hand.
            channelKey = xml.readElementText() == QLatin1String("CHANNEL");
            --depth;
        } else if (channelKey) {
            // A CHANNEL key followed by anything but a string, such as an integer or a dict, gives
            // the fallback.
            if (tag != QLatin1String("string"))
                return fallback;
            const QString channel = xml.readElementText();
            return channel.isEmpty() ? fallback : channel;
        }
    }
    return fallback;
}

QString VRDHelper::buildVersion()
{
    return AppConfig::instance().value(QStringLiteral("app.build"));
}

QString VRDHelper::releaseVersion()
{
    return AppConfig::instance().value(QStringLiteral("app.short_version"));
}

QString VRDHelper::bundleName()
{
    return AppConfig::instance().value(QStringLiteral("app.bundle_name"));
}
