/*
 * Lets the user change the account password by giving the old password and the new one twice. Each
 * field reverts an edit that adds a single blank. Enter moves focus from the old field to the new
 * one to the repeated one, and from the last it submits, as the button does. actionModifyPassword
 * checks the inputs, sends the account with the old and new passwords through a background save,
 * shows the answer as a toast and pops on success.
 */
#include "VRDPasswordModifyController.h"

#include "AccountSettingController.h"
#include "NavigationController.h"
#include "TextFieldEdit.h"
#include "UIKitVRDAddition.h"
#include "VRDInterface.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Refuses an edit that puts in exactly one blank (a pasted text with blanks passes).
void refuseSingleBlank(QLineEdit *field)
{
    // before holds the last accepted text; field is the connection's context, so the connection
    // ends with the field.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, before = QString()](const QString &text) mutable {
        // Example: typing a space into "abc" at any position gives the replacement " " and
        // restores "abc", while pasting "a b" gives "a b" and stays.
        if (TextFieldEdit::between(before, text).replacement == QLatin1String(" "))
            field->setText(before);
        // Read back from the field so a reverted edit leaves before unchanged.
        before = field->text();
    });
}

} // namespace

VRDPasswordModifyController::VRDPasswordModifyController(QWidget *parent)
    : ViewController(parent)
    , m_originPasswdField(new QLineEdit(this))
    , m_modifiedPasswdField(new QLineEdit(this))
    , m_repeatedPasswdField(new QLineEdit(this))
    , m_modifyBtn(new QPushButton(tr("修改"), this))
{
    // The title is set once here; this class has no viewWillAppear override.
    setTitle(tr("修改密码"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 20, 15, 0);
    layout->setSpacing(10);
    const QList<QPair<QLineEdit *, QString>> fields{{m_originPasswdField, tr("原始密码")},
                                                    {m_modifiedPasswdField, tr("新密码")},
                                                    {m_repeatedPasswdField, tr("确认新密码")}};
    // Every field becomes a masked password field of the same height with the single-blank guard.
    for (const auto &[field, placeholder] : fields) {
        field->setPlaceholderText(placeholder);
        field->setEchoMode(QLineEdit::Password);
        field->setMinimumHeight(44);
        refuseSingleBlank(field);
        layout->addWidget(field);
    }
    m_modifyBtn->setMinimumHeight(44);
    layout->addSpacing(10);
    layout->addWidget(m_modifyBtn);
    layout->addStretch(1);

    // Enter walks the focus through the fields in order; only the last one submits.
    connect(m_originPasswdField, &QLineEdit::returnPressed, m_modifiedPasswdField,
            qOverload<>(&QWidget::setFocus));
    connect(m_modifiedPasswdField, &QLineEdit::returnPressed, m_repeatedPasswdField,
            qOverload<>(&QWidget::setFocus));
    connect(m_repeatedPasswdField, &QLineEdit::returnPressed, this, [this] {
        m_repeatedPasswdField->clearFocus();
        actionModifyPassword();
    });
    connect(m_modifyBtn, &QPushButton::clicked, this, [this] { actionModifyPassword(); });
}

void VRDPasswordModifyController::viewDidLoad()
{
    for (QLineEdit *field : {m_originPasswdField, m_modifiedPasswdField, m_repeatedPasswdField})
        VRDAddition::addtextFieldLeftView(field);
    VRDAddition::customAppearance(m_modifyBtn, 0);
    VRDAddition::needRoundCorner(m_modifyBtn);
}

void VRDPasswordModifyController::actionModifyPassword()
{
    const QString oldPassword = m_originPasswdField->text();
    const QString newPassword = m_modifiedPasswdField->text();
    const QString repeated = m_repeatedPasswdField->text();
    QString refusal;
    // The first failing check wins, and lengths are checked before equality: new "abc123" with
    // repeat "abc124" passes the length check and is refused as different.
    if (oldPassword.isEmpty())
        refusal = tr("请输入原始密码");
    else if (newPassword.size() < 6 || repeated.size() < 6)
        refusal = tr("请输入新密码");
    else if (newPassword != repeated)
        refusal = tr("两次密码输入不同");
    if (!refusal.isEmpty()) {
        VRDAddition::showToastWithInformation(this, refusal);
        return;
    }
    AccountSettingController::saveInBackground(
        this,
        [account = m_userName, oldPassword, newPassword] {
            return VRDInterface().changeAccount(account, oldPassword, newPassword);
        },
        [this](const VRDErrorInfo &result) {
            // The answer's description is shown on success too; only a success pops the screen.
            VRDAddition::showToastWithInformation(this, result.errorDescription());
            if (result.hasError())
                return;
            if (NavigationController *nav = navigationController())
                nav->popViewController(true);
        });
}
