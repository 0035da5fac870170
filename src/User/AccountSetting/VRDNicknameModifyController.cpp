/*
 * Lets the user edit the nickname of a profile shared with the opener and save it. A live edit
 * handler trims late typing to kMaxLength. Enter or the button runs modifyNickname, whose checks
 * either show a toast and refocus the field or pass the name to doModifyNickName. That method
 * writes the name into the shared Person at once, saves it in the background, and puts the old
 * name back on an error; on success it updates the root screen's tagged label and pops.
 */
#include "VRDNicknameModifyController.h"

#include "AccountSettingController.h"
#include "NavigationController.h"
#include "Person.h"
#include "TextFieldEdit.h"
#include "UIKitVRDAddition.h"
#include "VRDInterface.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VRDNicknameModifyController::VRDNicknameModifyController(QWidget *parent)
    : ViewController(parent)
    , m_nicknameField(new QLineEdit(this))
    , m_modifyBtn(new QPushButton(tr("修改"), this))
{
    m_nicknameField->setPlaceholderText(tr("请输入昵称"));
    m_nicknameField->setMinimumHeight(44);
    m_modifyBtn->setMinimumHeight(44);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 20, 15, 0);
    layout->setSpacing(20);
    layout->addWidget(m_nicknameField);
    layout->addWidget(m_modifyBtn);
    layout->addStretch(1);

    // An edit that starts at the 13th character or later is cut back to 12; a paste in front
    // of that may run longer and is refused when submitted.
    connect(m_nicknameField, &QLineEdit::textEdited, this, [this, before = QString()](const QString &text) mutable {
        // Example: with "abcdefghijkl" (12 characters) in the field, typing "m" at the end changes
        // the text at location 12, so the field is set back to the first 12; setText does not emit
        // textEdited again.
        if (TextFieldEdit::between(before, text).location >= kMaxLength)
            m_nicknameField->setText(text.left(kMaxLength));
        // Taken from the field after a possible cut, so the next edit is compared with what is
        // shown.
        before = m_nicknameField->text();
    });
    connect(m_nicknameField, &QLineEdit::returnPressed, this, [this] {
        m_nicknameField->clearFocus();
        modifyNickname();
    });
    connect(m_modifyBtn, &QPushButton::clicked, this, [this] { modifyNickname(); });
}

void VRDNicknameModifyController::viewDidLoad()
{
    VRDAddition::addtextFieldLeftView(m_nicknameField);
    VRDAddition::needBorder(m_nicknameField);
    VRDAddition::customAppearance(m_modifyBtn, 0);
    VRDAddition::needRoundCorner(m_modifyBtn);
}

void VRDNicknameModifyController::viewWillAppear(bool)
{
    setTitle(tr("修改昵称"));
}

void VRDNicknameModifyController::refuse(const QString &message)
{
    VRDAddition::showToastWithInformation(this, message);
    m_nicknameField->setFocus();
}

void VRDNicknameModifyController::modifyNickname()
{
    const QString name = m_nicknameField->text();
    // The first failing check wins; size() counts UTF-16 code units, and only the plain space is
    // refused.
    if (name.isEmpty())
        refuse(tr("请输入昵称"));
    else if (name.size() > kMaxLength)
        refuse(tr("昵称过长"));
    else if (name.contains(QLatin1Char(' ')))
        refuse(tr("请不要包含空格"));
    else
        doModifyNickName(name);
}

void VRDNicknameModifyController::doModifyNickName(const QString &name)
{
    // Without a profile the submit does nothing, not even a toast.
    if (!m_personSaveInfo)
        return;
    const std::shared_ptr<Person> person = m_personSaveInfo;
    const QString oldName = person->nickName();
    // Set before the save so the shared profile shows it at once; oldName is kept for the rollback
    // on error.
    person->setNickName(name);
    AccountSettingController::saveInBackground(
        this,
        [name, location = person->location(), gender = person->gender()] {
            return VRDInterface().savePersonInfo(name, location, gender);
        },
        [this, person, oldName, name](const VRDErrorInfo &result) {
            if (result.hasError()) {
                VRDAddition::showToastWithInformation(this, result.errorDescription());
                person->setNickName(oldName);
                return;
            }
            NavigationController *nav = navigationController();
            if (!nav)
                return;
            // The user centre's header shows the nickname in the label tagged 8888.
            const QList<QLabel *> labels = nav->viewControllers().constFirst()->findChildren<QLabel *>();
            for (QLabel *label : labels) {
                if (label->property("tag").toInt() == 8888)
                    label->setText(name);
            }
            nav->popViewController(true);
        });
}
