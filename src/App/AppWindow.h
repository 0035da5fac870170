#pragma once

#include "AppDelegateUi.h"

#include <memory>

class MainWindow;

// The screens' side of the application object.
class AppWindow : public AppDelegateUi
{
public:
    AppWindow();
    ~AppWindow() override;
    void makeKeyWindow() override;
    bool hasWindow() const override;

private:
    std::unique_ptr<MainWindow> m_window;
};
