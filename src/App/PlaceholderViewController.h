#pragma once

#include "ViewController.h"

// Stands in for a screen that is not built yet: its title, large, in the middle.
class PlaceholderViewController : public ViewController
{
    Q_OBJECT
public:
    explicit PlaceholderViewController(const QString &title, QWidget *parent = nullptr);
};
