#pragma once

#include <QWidget>

// The key window: phone-sized, white.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
