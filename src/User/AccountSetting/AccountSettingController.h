#pragma once

#include "Person.h"
#include "VRDCityPickerController.h"

#include <QHash>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The worker's profile entries and the ways to their editors: nickname, city, password (for
// password accounts only), phone binding and Alipay account binding. Editors change the very
// Person object the opener handed over.
class AccountSettingController : public ViewController, public VRDCityPickerDelegate
{
    Q_OBJECT
public:
    explicit AccountSettingController(QWidget *parent = nullptr);

    std::shared_ptr<Person> person() const { return m_person; }
    void setPerson(std::shared_ptr<Person> person) { m_person = std::move(person); }

    QLabel *nicknameLabel() const { return m_nicknameLabel; }
    QLabel *cityLabel() const { return m_cityLabel; }
    int numberOfSections() const;
    // The row that starts a segue ("NicknameModifySegue", "CityChooseSegue", "PasswordModifySegue",
    // "PhoneBindingSegue", "CashAccountModifySegue"); nullptr when the row is not shown.
    QPushButton *row(const QString &segue) const;

    bool shouldPerformSegueWithIdentifier(const QString &identifier);
    // Runs the segue when it may: prepares the destination and pushes it.
    void performSegue(const QString &identifier);
    void back();
    void cityPickerFinishWithCity(const QString &city) override;

    // The binding screens that other parts of the account centre own, handed what they need;
    // nullptr when they are not registered.
    static ViewController *phoneBindingScreen(const std::shared_ptr<Person> &person);
    static ViewController *cashAccountScreen(const QString &phone, const std::shared_ptr<PersonCardInfo> &cardInfo);

    // Runs a save on a pool thread behind a HUD that blocks the screen; done gets the result on
    // the GUI thread while the context lives.
    static void saveInBackground(QObject *context, std::function<VRDErrorInfo()> save,
                                 std::function<void(const VRDErrorInfo &)> done);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QPushButton *addRow(QVBoxLayout *section, const QString &title, const QString &segue, QLabel *value = nullptr);

    std::shared_ptr<Person> m_person;
    QLabel *m_nicknameLabel = nullptr;
    QLabel *m_cityLabel = nullptr;
    QWidget *m_thirdSection = nullptr;
    QHash<QString, QPushButton *> m_rows;
};

Q_DECLARE_METATYPE(std::shared_ptr<Person>)
Q_DECLARE_METATYPE(std::shared_ptr<PersonCardInfo>)

// Registers the personal-information screen and its editors in the "AccountSetting" storyboard.
void registerAccountSettingScreens();
