#pragma once

#include "NavigationController.h"

// The navigation stack of every tab: the red bar with white titles, and a screen pushed above
// the root hides the tab bar while it shows.
class VRDNavigationController : public NavigationController
{
    Q_OBJECT
public:
    explicit VRDNavigationController(ViewController *root = nullptr, QWidget *parent = nullptr);

    void pushViewController(ViewController *controller, bool animated) override;
};
