#include "AppWindow.h"

#include "MainWindow.h"

AppWindow::AppWindow() = default;
AppWindow::~AppWindow() = default;

void AppWindow::makeKeyWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

bool AppWindow::hasWindow() const
{
    return m_window != nullptr;
}
