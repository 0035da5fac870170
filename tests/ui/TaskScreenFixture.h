#pragma once

#include "AppConfig.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <memory>

// The task screens' test bed: an app home, the stand-in service behind every host, no location
// source, and a phone-sized navigation stack as the key window.
struct TaskScreenFixture
{
    std::unique_ptr<TestHome> home;
    std::unique_ptr<DevService> service;
    std::unique_ptr<NavigationController> nav;

    bool start()
    {
        home = std::make_unique<TestHome>();
        service = std::make_unique<DevService>();
        if (!service->start())
            return false;
        qputenv("YSJ_LOCATION_SOURCE", "none");
        TestSupport::useService(*service);
        nav = std::make_unique<NavigationController>(new ViewController);
        nav->resize(375, 667);
        KeyWindow::set(nav.get());
        nav->show();
        return true;
    }

    void stop()
    {
        nav.reset();
        service.reset();
    }

    void popAll()
    {
        nav->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
