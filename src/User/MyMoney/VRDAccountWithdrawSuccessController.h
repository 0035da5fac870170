#pragma once

#include "ViewController.h"

class QPushButton;

// Confirms a withdrawal and leads to the records page above the balance screen.
class VRDAccountWithdrawSuccessController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDAccountWithdrawSuccessController(QWidget *parent = nullptr);

    QPushButton *lookButton() const { return m_lookButton; }
    void lookBtnAction();

protected:
    void viewDidLoad() override;

private:
    QPushButton *m_lookButton;
};
