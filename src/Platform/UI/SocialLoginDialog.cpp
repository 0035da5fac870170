/*
 * Asks the user to approve a sign-in through a dialog prefilled with an identity built from the
 * desktop user name, whose fields become a SocialUser. installAsProvider registers a provider that
 * opens one such dialog per request on the key window and reports cancel, fail or success through
 * the completion.
 */
#include "SocialLoginDialog.h"

#include "KeyWindow.h"
#include "PlainLabel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct PlatformNames
{
    QString title;
    QString prefix; // of the identity offered by default
};

// Any platform value other than the two checked gets the third set of names.
PlatformNames platformNames(int platform)
{
    if (platform == SocialLoginKit::QQ)
        return {QStringLiteral("QQ"), QStringLiteral("qq")};
    if (platform == SocialLoginKit::WeChat)
        return {QStringLiteral("微信"), QStringLiteral("weixin")};
    return {QStringLiteral("新浪微博"), QStringLiteral("weibo")};
}

} // namespace

SocialLoginDialog::SocialLoginDialog(int platform, QWidget *parent)
    : QDialog(parent)
    , m_platform(platform)
{
    const PlatformNames names = platformNames(platform);
    setWindowTitle(tr("%1授权").arg(names.title));
    // The same desktop user gets the same identity every time, as one phone has one account.
    const QString who = qEnvironmentVariable("USER", QStringLiteral("worker"));
    m_uid = new QLineEdit(QStringLiteral("%1-%2").arg(names.prefix, who), this);
    m_nickname = new QLineEdit(who, this);
    m_gender = new QComboBox(this);
    m_gender->addItems({tr("男"), tr("女"), tr("未知")});
    // Index 2, the third item, is preselected; user() reports the index itself as the gender.
    m_gender->setCurrentIndex(2);
    m_icon = new QLineEdit(this);
    m_icon->setPlaceholderText(QStringLiteral("http://"));

    auto *form = new QFormLayout;
    form->addRow(tr("用户标识"), m_uid);
    form->addRow(tr("昵称"), m_nickname);
    form->addRow(tr("性别"), m_gender);
    form->addRow(tr("头像地址"), m_icon);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("授权登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new PlainLabel(tr("云穗集请求使用你的%1身份登录").arg(names.title), this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

SocialUser SocialLoginDialog::user() const
{
    SocialUser user;
    user.uid = m_uid->text().trimmed();
    user.nickname = m_nickname->text().trimmed();
    user.gender = m_gender->currentIndex();
    user.icon = m_icon->text().trimmed();
    // The nickname goes into the raw data for every platform; only two of the platforms also get
    // an avatar key below.
    user.rawData = {{"nickname", user.nickname}};
    // The platforms' large avatars, which the login prefers to the icon.
    if (m_platform == SocialLoginKit::QQ)
        user.rawData.insert(QStringLiteral("figureurl_qq_2"), user.icon);
    else if (m_platform == SocialLoginKit::SinaWeibo)
        user.rawData.insert(QStringLiteral("avatar_large"), user.icon);
    return user;
}

void SocialLoginDialog::installAsProvider()
{
    SocialLoginKit::shared().setProvider([](int platform, const SocialLoginKit::Completion &completion) {
        auto *dialog = new SocialLoginDialog(platform, KeyWindow::get());
        // Deleted on close, so each request gets a fresh dialog and none pile up.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
            if (result != QDialog::Accepted) {
                completion(SocialLoginKit::Cancel, {}, QStringLiteral("cancelled"));
                return;
            }
            const SocialUser user = dialog->user();
            // The identity was trimmed, so a field of only spaces also fails.
            if (user.uid.isEmpty())
                completion(SocialLoginKit::Fail, {}, QStringLiteral("no user id"));
            else
                completion(SocialLoginKit::Success, user, QString());
        });
        // open() returns at once; the completion runs later, from finished.
        dialog->open();
    });
}
