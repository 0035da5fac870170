#include "WAError.h"

const char *const WACloudStorageErrorDomain = "WACloudStorageErrorDomain";
const char *const WANetworkErrorDomain = "WANetworkErrorDomain";

namespace {

// An error's texts come from the peer (a message, a page) and are logged and shown: their
// start, ended with "…" where cut.
constexpr qsizetype kMaxTextChars = 500;

QString bounded(const QString &text)
{
    if (text.size() <= kMaxTextChars)
        return text;
    qsizetype kept = kMaxTextChars - 1;
    if (text.at(kept - 1).isHighSurrogate())
        --kept; // not half a character
    return text.left(kept) + QChar(0x2026);
}

} // namespace

WAError::WAError(const QString &domain, qint64 code, const QString &description,
                 const QString &failureReason, const QVariantMap &userInfo)
    : m_domain(domain)
    , m_code(code)
    , m_description(bounded(description))
    , m_failureReason(bounded(failureReason))
    , m_userInfo(userInfo)
{
    for (auto it = m_userInfo.begin(); it != m_userInfo.end(); ++it) {
        if (it->typeId() == QMetaType::QString)
            *it = bounded(it->toString());
    }
}

QString WAError::toString() const
{
    if (!isError())
        return QStringLiteral("no error");
    return QStringLiteral("%1 %2: %3").arg(m_domain).arg(m_code).arg(m_description);
}
