#include "ScreenRegistry.h"

#include "Storyboard.h"
#include "TaskRecorderViewController.h"
#include "UserLoginViewController.h"

void registerAllScreens()
{
    // One line a screen: Storyboard::registerScreen(storyboard, identifier, factory).
    // The tabs and the login gate show a placeholder for a screen that is missing here.
    registerLoginScreens();
    registerTaskRecorderScreens();
}
