#pragma once

#include <QDateTime>
#include <QString>

// One stored account (a row of t_user).
struct VRDUserInfo
{
    bool thirdPartyLogin = false;
    qint64 thirdPartyType = 0; // 0 QQ, 1 WeChat, 2 Sina Weibo
    bool rememberingInfo = false;
    bool userAutoLogin = false;
    QString username;
    QString passwd; // in clear in memory only; enciphered in the table
    QString userId;
    QString accessToken;
    QString refreshToken;
    QDateTime loginDate;
    QDateTime expireDate;

    QString debugDescription() const
    {
        return QStringLiteral("autoLogin:%1\nremember:%2\nname:%3")
            .arg(int(userAutoLogin)).arg(int(rememberingInfo)).arg(username);
    }
};
