#include "PlatformTexts.h"

#include "VRDLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace PlatformTexts {

bool install()
{
    static bool installed = false;
    if (installed)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Whatever the system's language: Qt's widgets write sizes, dates and file kinds this way.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *translator = new QTranslator(app);
    // "qt" gathers the modules' catalogues; qtbase alone holds what the client shows.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder)
        && !translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        VRDLogWarn(QStringLiteral("Qt's Chinese translations are missing in %1").arg(folder));
        return false;
    }
    installed = QCoreApplication::installTranslator(translator);
    return installed;
}

QString timedOut()
{
    // Qt's own text, so it reads in the platform's language.
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}

QString unrecognizedReply()
{
    return QStringLiteral("服务器的回复无法识别");
}

} // namespace PlatformTexts
