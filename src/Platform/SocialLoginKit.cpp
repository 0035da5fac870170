/*
 * Keeps the social-login answers and the user each grant returns. An authorisation takes the first
 * scripted answer queued, else calls the installed provider, else cancels. A granted answer with a
 * user id is stored as JSON in the keychain under the platform's number, and the status and
 * user-info queries read it back from there. The start-up settings and the answer sources sit
 * behind one mutex, but the keychain calls and the completions run outside it.
 */
#include "SocialLoginKit.h"

#include "HVJSONKit.h"
#include "KeychainStore.h"
#include "VRDLog.h"

#include <QMutexLocker>

#include <optional>

namespace {
const QString kKeychainItem = QStringLiteral("SocialLoginKit");

QJsonObject toJson(const SocialUser &user)
{
    return {{"uid", user.uid},
            {"nickname", user.nickname},
            {"gender", user.gender},
            {"icon", user.icon},
            {"rawData", user.rawData}};
}

SocialUser fromJson(const QJsonObject &o)
{
    SocialUser user;
    user.uid = o.value(QStringLiteral("uid")).toString();
    user.nickname = o.value(QStringLiteral("nickname")).toString();
    // A stored user with no gender reads back as 2, the struct's own default.
    user.gender = o.value(QStringLiteral("gender")).toInt(2);
    user.icon = o.value(QStringLiteral("icon")).toString();
    user.rawData = o.value(QStringLiteral("rawData")).toObject();
    return user;
}
} // namespace

SocialLoginKit &SocialLoginKit::shared()
{
    static SocialLoginKit kit;
    return kit;
}

bool SocialLoginKit::isKnown(int platform)
{
    // Only these three numbers pass; every public entry except cancelAuthorize checks this first.
    return platform == SinaWeibo || platform == WeChat || platform == QQ;
}

void SocialLoginKit::authorize(int platform, const Completion &completion)
{
    if (!isKnown(platform)) {
        completion(Fail, {}, QStringLiteral("unknown platform"));
        return;
    }
    // The answer and the provider are copied under the lock and used after it is released: the
    // mutex is not recursive, so a provider or completion that called enqueueAnswer or setProvider
    // while it was held would block forever.
    std::optional<Answer> scripted;
    Provider provider;
    {
        QMutexLocker lock(&m_mutex);
        // Queued answers are used first in, first out, one per authorisation; the provider is
        // consulted only when the queue is empty.
        if (!m_answers.isEmpty())
            scripted = m_answers.takeFirst();
        else
            provider = m_provider;
    }
    // Every path below ends in this wrapper, so scripted, provided and fallback answers are stored
    // alike before the caller hears of them.
    auto finish = [platform, completion](State state, const SocialUser &user, const QString &error) {
        // Only a granted authorisation with a user is remembered.
        QString problem;
        // A keychain write that fails is only logged: the caller still gets Success and the user,
        // but a later hasAuthorized or getUserInfo will not find it.
        if (state == Success && !user.uid.isEmpty()
            && !KeychainStore::setValue(kKeychainItem, QString::number(platform), HVJSONKit::hv_JSONString(toJson(user)),
                                        &problem))
            VRDLogError(QStringLiteral("the social authorisation was not kept: %1").arg(problem));
        completion(state, user, error);
    };
    if (scripted)
        finish(scripted->state, scripted->user, scripted->error);
    else if (provider)
        provider(platform, finish);
    else
        finish(Cancel, {}, QStringLiteral("no social login available"));
}

bool SocialLoginKit::hasAuthorized(int platform) const
{
    // Any non-empty stored value counts here, whether or not it parses as a user.
    return isKnown(platform) && !KeychainStore::value(kKeychainItem, QString::number(platform)).isEmpty();
}

void SocialLoginKit::getUserInfo(int platform, const Completion &completion) const
{
    // An unknown platform reads as an empty string, which is not a JSON object, so it gets Fail
    // like a platform never authorised.
    const QString stored = isKnown(platform) ? KeychainStore::value(kKeychainItem, QString::number(platform))
                                             : QString();
    const QJsonValue user = HVJSONKit::hv_objectFromJSONString(stored);
    if (!user.isObject()) {
        completion(Fail, {}, QStringLiteral("not authorised"));
        return;
    }
    // Fields missing from the stored object come back empty, and gender as 2.
    completion(Success, fromJson(user.toObject()), QString());
}

void SocialLoginKit::cancelAuthorize(int platform)
{
    // No platform check: removing a key that was never stored is what the call amounts to then.
    KeychainStore::remove(kKeychainItem, QString::number(platform));
}

void SocialLoginKit::enqueueAnswer(const Answer &answer)
{
    QMutexLocker lock(&m_mutex);
    m_answers.append(answer);
}

void SocialLoginKit::clearAnswers()
{
    QMutexLocker lock(&m_mutex);
    m_answers.clear();
}

void SocialLoginKit::setProvider(Provider provider)
{
    QMutexLocker lock(&m_mutex);
    m_provider = std::move(provider);
}

// A second call replaces the key and the list wholesale. Unknown numbers are dropped, and the
// given order and any repeats are kept.
void SocialLoginKit::registerApp(const QString &appKey, const QList<int> &platforms)
{
    QMutexLocker lock(&m_mutex);
    m_appKey = appKey;
    m_platforms.clear();
    for (int platform : platforms) {
        if (isKnown(platform))
            m_platforms << platform;
    }
}

void SocialLoginKit::connectPlatform(int platform, const QVariantMap &configuration)
{
    if (!isKnown(platform))
        return;
    QMutexLocker lock(&m_mutex);
    // A later configuration for the same platform replaces the earlier one.
    m_configurations.insert(platform, configuration);
}

QList<int> SocialLoginKit::activePlatforms() const
{
    QMutexLocker lock(&m_mutex);
    return m_platforms;
}

QVariantMap SocialLoginKit::platformConfiguration(int platform) const
{
    QMutexLocker lock(&m_mutex);
    return m_configurations.value(platform);
}
