#pragma once

#include "AlertView.h"
#include "ViewController.h"

#include <QUrl>

#include <memory>

class MoneyGet;
class Person;
class QLabel;
class QPushButton;
class QToolButton;

// The balance screen: balance and total income, and the way to a withdrawal, or first to an
// Alipay binding when none is bound. The records are a page of the web host.
class MoneyGetViewController : public ViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit MoneyGetViewController(QWidget *parent = nullptr);

    std::shared_ptr<Person> person() const { return m_person; }
    void setPerson(const std::shared_ptr<Person> &person) { m_person = person; }
    std::shared_ptr<MoneyGet> userFinance() const { return m_userFinance; }

    QLabel *labelBalance() const { return m_labelBalance; }
    QLabel *labelProfit() const { return m_labelProfit; }
    QLabel *labelWaring() const { return m_labelWaring; }
    QPushButton *cashApplyBtn() const { return m_cashApplyBtn; }
    // The bar's right item: the payment questions.
    QToolButton *helpBarBtnItem() const { return m_helpItem; }
    QPushButton *moneyListBtn() const { return m_moneyListBtn; }
    // Shown while the balance could not be fetched; asks again.
    QPushButton *retryBtn() const { return m_retryBtn; }

    // The earnings and withdrawal records page of the web host.
    static QUrl moneyListUrl(const QString &uid, const QString &key);

    void moneyGet();
    void moneyGetOver(const QString &reply);
    // Binds or withdraws, by the title of cashApplyBtn.
    void actionBack();
    void gotoMoneyListView();
    void helpBarBtnItemAction();
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void push(ViewController *screen);
    // The withdrawal screen, or the message when the balance is below the minimum.
    void withdraw(double minimum);
    // Bind or withdraw, by whether the profile has an Alipay account (the binding screen
    // fills it in while this screen waits below).
    void showBindingState();
    // "点击提现" waits for a balance it knows and for the minimum under way.
    void updateCashApplyBtn();

    std::shared_ptr<Person> m_person;
    std::shared_ptr<MoneyGet> m_userFinance;
    QLabel *m_labelBalance;
    QLabel *m_labelProfit;
    QLabel *m_labelWaring;
    QPushButton *m_cashApplyBtn;
    QPushButton *m_moneyListBtn;
    QPushButton *m_retryBtn;
    QWidget *m_topBgView;
    QToolButton *m_helpItem = nullptr;
    bool m_balanceKnown = false;
    bool m_askingMinimum = false;
    int m_fetchSerial = 0; // only the newest fetch is shown
};

// Registers the balance, withdrawal and withdrawal-success screens in the "MyMoney" storyboard.
void registerMoneyScreens();
