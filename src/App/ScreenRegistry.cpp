#include "ScreenRegistry.h"

#include "AccountSettingController.h"
#include "MainViewController.h"
#include "MoneyGetViewController.h"
#include "Storyboard.h"
#include "TaskDetailViewController.h"
#include "TaskHandwritingController.h"
#include "TaskRecorderViewController.h"
#include "UserCenterViewController.h"
#include "UserLoginViewController.h"
#include "UserRegisterViewController.h"
#include "VRDCallRecordController.h"
#include "VRDMoreViewController.h"
#include "VRDPhoneBindController.h"
#include "VRDTaskImaqController.h"
#include "VRDUploadStatusController.h"

void registerAllScreens()
{
    // One line a screen: Storyboard::registerScreen(storyboard, identifier, factory).
    // The tabs and the login gate show a placeholder for a screen that is missing here.
    registerLoginScreens();
    registerRegistrationScreens();
    registerBindingScreens();
    registerMoneyScreens();
    registerTaskDetailScreens();
    registerTaskRecorderScreens();
    registerTaskHandwritingScreens();
    registerTaskImaqScreens();
    registerMoreScreens();
    registerMainScreens();
    registerUploadStatusScreens();
    registerCallRecordScreens();
    registerUserCenterScreens();
    registerAccountSettingScreens();
}
