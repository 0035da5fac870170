/*
 * Declares the password screen; its opener must give it the account name.
 */
#pragma once

#include "ViewController.h"

class QLineEdit;
class QPushButton;

// Changes the account's password: old one, new one twice.
class VRDPasswordModifyController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDPasswordModifyController(QWidget *parent = nullptr);

    // The account sent with the change; empty until setUserName.
    QString userName() const { return m_userName; }
    void setUserName(const QString &name) { m_userName = name; }
    QLineEdit *originPasswdField() const { return m_originPasswdField; }
    QLineEdit *modifiedPasswdField() const { return m_modifiedPasswdField; }
    QLineEdit *repeatedPasswdField() const { return m_repeatedPasswdField; }
    QPushButton *modifyBtn() const { return m_modifyBtn; }

    void actionModifyPassword();

protected:
    void viewDidLoad() override;

private:
    // Copied into the background save when the user submits.
    QString m_userName;
    QLineEdit *m_originPasswdField;
    QLineEdit *m_modifiedPasswdField;
    QLineEdit *m_repeatedPasswdField;
    QPushButton *m_modifyBtn;
};
