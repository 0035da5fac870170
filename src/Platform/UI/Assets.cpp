#include "Assets.h"

#include "VRDLog.h"

// The resources live in a static library: they must be pulled in by hand.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(done)
}

namespace Assets {

QImage imageNamed(const QString &name)
{
    initResources();
    QImage image(QStringLiteral(":/images/%1.png").arg(name));
    if (image.isNull())
        VRDLogWarn(QStringLiteral("no image named %1").arg(name));
    return image;
}

QIcon iconNamed(const QString &name)
{
    return QIcon(QPixmap::fromImage(imageNamed(name)));
}

} // namespace Assets
