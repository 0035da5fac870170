/*
 * Declares the nickname screen; the opener must set the profile before a submit can save anything.
 */
#pragma once

#include "ViewController.h"

#include <memory>

class Person;
class QLineEdit;
class QPushButton;

// Edits the nickname of the shared profile; on success the user centre's header follows.
class VRDNicknameModifyController : public ViewController
{
    Q_OBJECT
public:
    // Bounds both the live trim of late typing and the length check on submit.
    static constexpr int kMaxLength = 12;

    explicit VRDNicknameModifyController(QWidget *parent = nullptr);

    std::shared_ptr<Person> personSaveInfo() const { return m_personSaveInfo; }
    void setPersonSaveInfo(std::shared_ptr<Person> person) { m_personSaveInfo = std::move(person); }
    QLineEdit *nicknameField() const { return m_nicknameField; }
    QPushButton *modifyBtn() const { return m_modifyBtn; }

    void modifyNickname();
    void doModifyNickName(const QString &name);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void refuse(const QString &message);

    // Shared with the opener, which sees the new name as soon as a save starts and the old one
    // again after an error.
    std::shared_ptr<Person> m_personSaveInfo;
    QLineEdit *m_nicknameField;
    QPushButton *m_modifyBtn;
};
