#pragma once

#include <QHash>
#include <QJsonObject>
#include <QVariantMap>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

// A user as a social platform hands it over.
struct SocialUser
{
    QString uid;
    QString nickname;
    int gender = 2; // 0 male, 1 female, 2 unknown
    QString icon;
    QJsonObject rawData;
};

// Stand-in for the social-login kit. Answers come from a queue of scripted answers (tests,
// demo) or, when none is queued, from a provider the UI installs; without either an
// authorisation is cancelled. A granted authorisation is kept in the keychain until cancelled,
// so it outlives the process as the platform's own would. Completions run on the calling thread.
class SocialLoginKit
{
public:
    enum Platform { SinaWeibo = 1, WeChat = 997, QQ = 998 };
    enum State { Success = 1, Fail = 2, Cancel = 3 };
    struct Answer
    {
        State state = Cancel;
        SocialUser user;
        QString error;
    };
    using Completion = std::function<void(State state, const SocialUser &user, const QString &error)>;
    using Provider = std::function<void(int platform, const Completion &completion)>;

    static SocialLoginKit &shared();

    // Start-up: the kit's application key and the platforms it serves, in order, then each
    // platform's application keys. Other platform numbers are ignored.
    void registerApp(const QString &appKey, const QList<int> &platforms);
    void connectPlatform(int platform, const QVariantMap &configuration);
    QList<int> activePlatforms() const;
    QVariantMap platformConfiguration(int platform) const;

    void authorize(int platform, const Completion &completion);
    bool hasAuthorized(int platform) const;
    // The user of a platform that is still authorised; Fail otherwise.
    void getUserInfo(int platform, const Completion &completion) const;
    void cancelAuthorize(int platform);

    void enqueueAnswer(const Answer &answer);
    void clearAnswers();
    void setProvider(Provider provider);

private:
    SocialLoginKit() = default;
    static bool isKnown(int platform);

    mutable QMutex m_mutex;
    QList<Answer> m_answers;
    QString m_appKey;
    QList<int> m_platforms;
    QHash<int, QVariantMap> m_configurations;
    Provider m_provider;
};
