#pragma once

class UserLoginViewController;

// Told by the login screen: 1 s after a login, or when the user leaves the screen.
class VRDUserLoginDelegate
{
public:
    virtual ~VRDUserLoginDelegate() = default;
    virtual void vrdUserDidLogin(UserLoginViewController *controller) = 0;
    virtual void vrdUserCancelLogin(UserLoginViewController *controller) = 0;
};
