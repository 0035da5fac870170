#include "ScreenRegistry.h"

#include "MoneyGetViewController.h"
#include "Storyboard.h"
#include "UserRegisterViewController.h"
#include "VRDPhoneBindController.h"

void registerAllScreens()
{
    // One line a screen: Storyboard::registerScreen(storyboard, identifier, factory).
    // The tabs and the login gate show a placeholder for a screen that is missing here.
    registerRegistrationScreens();
    registerBindingScreens();
    registerMoneyScreens();
}
