/*
 * Holds the user's profile: text fields, plus the level, the withdrawal identity and the token
 * reply held by shared pointer. It takes the error fields from VRDErrorInfo. It also implements
 * PersonSaveInfo, answering its nickname, location and gender from its own fields, so a Person can
 * go wherever a save wants those three fields.
 */
#pragma once

#include "AuthorizeInfo.h"
#include "PersonCardInfo.h"
#include "PersonSaveInfo.h"
#include "VRDErrorInfo.h"
#include "VRDLevel.h"

#include <QString>

#include <memory>

// The user's profile.
class Person : public VRDErrorInfo, public PersonSaveInfo
{
public:
    // Overrides PersonSaveInfo, so a save sends whatever this field holds at that moment.
    QString nickName() const override { return m_nickName; }
    void setNickName(const QString &v) { m_nickName = v; }
    QString location() const override { return m_location; }
    void setLocation(const QString &v) { m_location = v; }
    QString gender() const override { return m_gender; }
    void setGender(const QString &v) { m_gender = v; }
    QString personId() const { return m_personId; }
    void setPersonId(const QString &v) { m_personId = v; }
    QString userName() const { return m_userName; }
    void setUserName(const QString &v) { m_userName = v; }
    QString qq() const { return m_qq; }
    void setQq(const QString &v) { m_qq = v; }
    QString intro() const { return m_intro; }
    void setIntro(const QString &v) { m_intro = v; }
    // Null until set. Copies of the profile share the same level object rather than each holding
    // its own.
    std::shared_ptr<VRDLevel> level() const { return m_level; }
    void setLevel(const std::shared_ptr<VRDLevel> &v) { m_level = v; }
    QString levelName() const { return m_levelName; }
    void setLevelName(const QString &v) { m_levelName = v; }
    QString email() const { return m_email; }
    void setEmail(const QString &v) { m_email = v; }
    QString phone() const { return m_phone; }
    void setPhone(const QString &v) { m_phone = v; }
    QString avatar() const { return m_avatar; }
    void setAvatar(const QString &v) { m_avatar = v; }
    std::shared_ptr<PersonCardInfo> cardInfo() const { return m_cardInfo; }
    void setCardInfo(const std::shared_ptr<PersonCardInfo> &v) { m_cardInfo = v; }
    // The token reply is shared with every other holder of the pointer and stays null until set,
    // so check it before reading the tokens.
    std::shared_ptr<AuthorizeInfo> authInfo() const { return m_authInfo; }
    void setAuthInfo(const std::shared_ptr<AuthorizeInfo> &v) { m_authInfo = v; }

private:
    QString m_nickName;
    QString m_location;
    QString m_gender;
    QString m_personId;
    QString m_userName;
    QString m_qq;
    QString m_intro;
    std::shared_ptr<VRDLevel> m_level;
    QString m_levelName;
    QString m_email;
    QString m_phone;
    QString m_avatar;
    std::shared_ptr<PersonCardInfo> m_cardInfo;
    std::shared_ptr<AuthorizeInfo> m_authInfo;
};
