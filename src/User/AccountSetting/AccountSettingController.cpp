/*
 * Builds the personal-information screen as a stack of flat, white button rows in three sections,
 * and sends each row's click through performSegue by its segue identifier. m_rows maps each
 * identifier to its row so row() can look it up. m_person is the shared profile, and every
 * destination editor is handed the same pointer, so their edits land in the object whose fields
 * viewWillAppear shows. viewDidLoad hides the third section, which holds the password row, for
 * third-party logins. A city change is written into the Person at once and saved on a pool thread
 * through saveInBackground; if the save reports an error, the old city is put back.
 */
#include "AccountSettingController.h"

#include "AlertView.h"
#include "Assets.h"
#include "Dispatch.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDAvatarController.h"
#include "VRDCustomColor.h"
#include "VRDInterface.h"
#include "VRDNicknameModifyController.h"
#include "VRDPasswordModifyController.h"
#include "VRDUserManager.h"

#include "VRDCashAccountSetController.h"
#include "VRDPhoneBindController.h"
#include "PlainLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wraps each section in its own widget so it can be hidden as a whole. The 15-pixel top margin
// leaves a gap of the gray background between sections, and the 1-pixel spacing shows the same
// gray as a thin line between rows. The widget is written out only when a pointer is passed.
QVBoxLayout *addSection(QVBoxLayout *table, QWidget *parent, QWidget **sectionWidget = nullptr)
{
    auto *widget = new QWidget(parent);
    auto *section = new QVBoxLayout(widget);
    section->setContentsMargins(0, 15, 0, 0);
    section->setSpacing(1);
    table->addWidget(widget);
    if (sectionWidget)
        *sectionWidget = widget;
    return section;
}

// A binding screen of another part of the account centre, when it is registered.
ViewController *bindingScreen(const QString &identifier)
{
    // Checking contains first turns an unregistered identifier into nullptr, and performSegue
    // treats nullptr as a row that does nothing.
    const QString storyboard = QStringLiteral("AccountSetting");
    return Storyboard::contains(storyboard, identifier) ? Storyboard::instantiate(storyboard, identifier) : nullptr;
}

} // namespace

AccountSettingController::AccountSettingController(QWidget *parent)
    : ViewController(parent)
{
    // The object name scopes the style sheet to this widget alone. WA_StyledBackground is what
    // makes a QWidget subclass paint the background the sheet sets.
    setObjectName(QStringLiteral("accountSetting"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountSetting { background: %1; }")
                      .arg(VRDCustomColor::vrdBackgroundGrayColor().name()));
    auto *table = new QVBoxLayout(this);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);

    // The value labels are created before their rows: addRow reparents them into the row, and the
    // members keep pointing at them for viewWillAppear.
    m_nicknameLabel = new PlainLabel(this);
    m_cityLabel = new PlainLabel(this);
    QVBoxLayout *profile = addSection(table, this);
    addRow(profile, tr("昵称"), QStringLiteral("NicknameModifySegue"), m_nicknameLabel);
    addRow(profile, tr("所在城市"), QStringLiteral("CityChooseSegue"), m_cityLabel);
    QVBoxLayout *bindings = addSection(table, this);
    addRow(bindings, tr("绑定手机号"), QStringLiteral("PhoneBindingSegue"));
    addRow(bindings, tr("支付宝账户"), QStringLiteral("CashAccountModifySegue"));
    // Only this section's widget is kept, because viewDidLoad may hide it.
    QVBoxLayout *password = addSection(table, this, &m_thirdSection);
    addRow(password, tr("修改密码"), QStringLiteral("PasswordModifySegue"));
    // The stretch keeps the sections packed at the top instead of spread over the screen's height.
    table->addStretch(1);
}

// The child labels ignore the mouse, so a press anywhere in the row reaches the button and shows
// its pressed colour. The row is stored in m_rows under its segue; a second row with the same
// segue would replace the first in the map.
QPushButton *AccountSettingController::addRow(QVBoxLayout *section, const QString &title, const QString &segue,
                                              QLabel *value)
{
    auto *row = new QPushButton(this);
    row->setFlat(true);
    row->setFixedHeight(45);
    row->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; text-align: left; }"
                                      "QPushButton:pressed { background: rgb(217, 217, 217); }"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(15, 0, 15, 0);
    auto *titleLabel = new QLabel(title, row);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(titleLabel);
    line->addStretch(1);
    if (value) {
        value->setParent(row);
        value->setAttribute(Qt::WA_TransparentForMouseEvents);
        value->setStyleSheet(QStringLiteral("color: %1;").arg(VRDCustomColor::vrdTitleTextGrayColor().name()));
        line->addWidget(value);
    }
    auto *accessory = new QLabel(row);
    accessory->setPixmap(QPixmap::fromImage(Assets::imageNamed(QStringLiteral("icon_tableViewCell_accessoryView"))));
    accessory->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(accessory);
    connect(row, &QPushButton::clicked, this, [this, segue] { performSegue(segue); });
    section->addWidget(row);
    m_rows.insert(segue, row);
    return row;
}

void AccountSettingController::viewDidLoad()
{
    setTitle(tr("个人信息"));
    // Third-party logins lose the password section here. row() repeats the same check on every
    // call instead of reading this visibility.
    m_thirdSection->setVisible(numberOfSections() == 3);
}

void AccountSettingController::viewWillAppear(bool)
{
    // Runs on every appearance, so changes made by the nickname editor or the city picker to the
    // shared Person show on return. With no person, both labels go empty.
    m_nicknameLabel->setText(m_person ? m_person->nickName() : QString());
    m_cityLabel->setText(m_person ? m_person->location() : QString());
}

int AccountSettingController::numberOfSections() const
{
    const auto user = VRDUserManager::sharedManager().currentUser();
    // Two sections only for a third-party login; a password user, or no current user at all, gets
    // three.
    return user && user->thirdPartyLogin ? 2 : 3;
}

QPushButton *AccountSettingController::row(const QString &segue) const
{
    QPushButton *button = m_rows.value(segue);
    // The password row counts as shown only when numberOfSections is 3. This holds even before
    // viewDidLoad has hidden the section widget.
    return button && !button->isHidden() && !(segue == QLatin1String("PasswordModifySegue") && numberOfSections() < 3)
        ? button
        : nullptr;
}

bool AccountSettingController::shouldPerformSegueWithIdentifier(const QString &identifier)
{
    // Only the cash-account segue is gated: it needs a phone that isValidatePhone accepts, and
    // with no person an empty string is checked. When the phone fails, an alert asks for phone
    // binding first.
    if (identifier != QLatin1String("CashAccountModifySegue")
        || VRDAddition::isValidatePhone(m_person ? m_person->phone() : QString()))
        return true;
    (new AlertView(tr("请先绑定手机号"), QString(), nullptr, QCoreApplication::translate("Localizable", "确定")))
        ->show();
    return false;
}

void AccountSettingController::performSegue(const QString &identifier)
{
    if (!shouldPerformSegueWithIdentifier(identifier))
        return;
    // An identifier not listed below, or a binding screen that is not registered, leaves
    // destination null, and the method returns without navigating.
    ViewController *destination = nullptr;
    if (identifier == QLatin1String("NicknameModifySegue")) {
        // The editor gets the same shared Person pointer, so a saved nickname shows in this
        // screen's label on return.
        auto *editor = new VRDNicknameModifyController;
        editor->setPersonSaveInfo(m_person);
        destination = editor;
    } else if (identifier == QLatin1String("CityChooseSegue")) {
        auto *picker = new VRDCityPickerController;
        // The picker reports its choice back through cityPickerFinishWithCity.
        picker->setDelegate(this);
        destination = picker;
    } else if (identifier == QLatin1String("PasswordModifySegue")) {
        auto *editor = new VRDPasswordModifyController;
        editor->setUserName(m_person ? m_person->userName() : QString());
        destination = editor;
    } else if (identifier == QLatin1String("PhoneBindingSegue")) {
        destination = phoneBindingScreen(m_person);
    } else if (identifier == QLatin1String("CashAccountModifySegue")) {
        destination = cashAccountScreen(m_person ? m_person->phone() : QString(),
                                        m_person ? m_person->cardInfo() : nullptr);
    }
    if (!destination)
        return;
    NavigationController *nav = navigationController();
    if (!nav) {
        // With no navigation controller, nothing would own the new screen, so it is deleted here.
        delete destination;
        return;
    }
    nav->pushViewController(destination, true);
}

void AccountSettingController::back()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void AccountSettingController::cityPickerFinishWithCity(const QString &city)
{
    // Choosing the city already stored, or having no person, sends no request.
    if (!m_person || city == m_person->location())
        return;
    const QString oldLocation = m_person->location();
    // The city is written before the save, so the label shows it right away on return. The request
    // gets nickname, city and gender captured by value, so the pool thread never touches the
    // Person.
    m_person->setLocation(city);
    // This local copy of the pointer keeps the Person alive for the completion even if m_person is
    // replaced in the meantime.
    const std::shared_ptr<Person> person = m_person;
    saveInBackground(
        this,
        [nickName = person->nickName(), city, gender = person->gender()] {
            return VRDInterface().savePersonInfo(nickName, city, gender);
        },
        [this, person, oldLocation](const VRDErrorInfo &result) {
            if (!result.hasError())
                return;
            VRDAddition::showToastWithInformation(this, result.errorDescription());
            person->setLocation(oldLocation);
            m_cityLabel->setText(oldLocation);
        });
}

ViewController *AccountSettingController::phoneBindingScreen(const std::shared_ptr<Person> &person)
{
    ViewController *screen = bindingScreen(QStringLiteral("VRDPhoneBindController"));
    // qobject_cast gives null both for a missing screen and for a screen of another type, so the
    // person is set only on a real phone-binding screen. The screen is returned either way.
    if (auto *bind = qobject_cast<VRDPhoneBindController *>(screen))
        bind->setPerson(person);
    return screen;
}

ViewController *AccountSettingController::cashAccountScreen(const QString &phone,
                                                            const std::shared_ptr<PersonCardInfo> &cardInfo)
{
    ViewController *screen = bindingScreen(QStringLiteral("VRDCashAccountSetController"));
    if (auto *cash = qobject_cast<VRDCashAccountSetController *>(screen)) {
        // The phone goes along so the cash screen can show where the SMS code will be sent.
        cash->setPhone(phone);
        cash->setCardInfo(cardInfo);
    }
    return screen;
}

void AccountSettingController::saveInBackground(QObject *context, std::function<VRDErrorInfo()> save,
                                                std::function<void(const VRDErrorInfo &)> done)
{
    // The HUD is shown on the calling thread before the work is queued.
    ProgressHUD::show(QString(), ProgressHUD::MaskClear);
    // The QPointer becomes null once the context is destroyed, which is how the main-queue step
    // knows whether to call done.
    QPointer<QObject> guard(context);
    Dispatch::async_global([guard, save = std::move(save), done = std::move(done)] {
        const VRDErrorInfo result = save();
        Dispatch::async_main([guard, done, result] {
            // The HUD is hidden whether or not done runs, so it never outlives the save.
            ProgressHUD::hide();
            if (guard)
                done(result);
        });
    });
}

void registerAccountSettingScreens()
{
    const QString storyboard = QStringLiteral("AccountSetting");
    // Each factory builds a fresh screen with no parent. bindingScreen looks up identifiers in
    // this same "AccountSetting" storyboard.
    Storyboard::registerScreen(storyboard, QStringLiteral("AccountSettingController"),
                               [] { return new AccountSettingController; });
    Storyboard::registerScreen(storyboard, QStringLiteral("VRDNicknameModifyController"),
                               [] { return new VRDNicknameModifyController; });
    Storyboard::registerScreen(storyboard, QStringLiteral("VRDPasswordModifyController"),
                               [] { return new VRDPasswordModifyController; });
    Storyboard::registerScreen(storyboard, QStringLiteral("VRDCityPickerController"),
                               [] { return new VRDCityPickerController; });
    Storyboard::registerScreen(storyboard, QStringLiteral("VRDAvatarController"),
                               [] { return new VRDAvatarController; });
}
