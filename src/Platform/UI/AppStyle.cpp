/*
 * Picks an installed font family that can draw Simplified Chinese and makes it the application's
 * default at 14 pixels. When no family is found, install() only logs a warning and leaves the
 * default font alone.
 */
#include "AppStyle.h"

#include "VRDLog.h"

#include <QApplication>
#include <QFontDatabase>

namespace AppStyle {

QString cjkFontFamily()
{
    const QStringList installed = QFontDatabase::families();
    // The preferred families are tried in this order. Only when none of them is installed does the
    // scan below take the first family, in the database's order, that declares Simplified Chinese.
    for (const char *family : {"Noto Sans CJK SC", "Noto Sans SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei",
                               "Droid Sans Fallback"}) {
        if (installed.contains(QLatin1String(family)))
            return QLatin1String(family);
    }
    for (const QString &family : installed) {
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
            return family;
    }
    return {};
}

void install()
{
    const QString family = cjkFontFamily();
    if (family.isEmpty()) {
        VRDLogWarn(QStringLiteral("no font for Chinese text is installed"));
        return;
    }
    QFont font(family);
    font.setPixelSize(14);
    QApplication::setFont(font);
}

QFont pixelFont(const QFont &base, int pixels)
{
    QFont font(base);
    font.setPixelSize(pixels);
    return font;
}

} // namespace AppStyle
