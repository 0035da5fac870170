#pragma once

#include "SocialLoginKit.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// The desktop's stand-in for a social platform's own app: asks the worker which identity to
// hand over. Accepting with a user id grants the authorisation, closing the dialog cancels it.
class SocialLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SocialLoginDialog(int platform, QWidget *parent = nullptr);

    SocialUser user() const;

    // Makes the social-login kit ask through this dialog (start-up).
    static void installAsProvider();

private:
    int m_platform;
    QLineEdit *m_uid;
    QLineEdit *m_nickname;
    QComboBox *m_gender;
    QLineEdit *m_icon;
};
