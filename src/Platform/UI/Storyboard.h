#pragma once

#include <QString>

#include <functional>

class ViewController;

// The screens by storyboard and identifier. Screens register their factories at start-up
// (explicitly: a static library drops self-registering objects nobody references).
class Storyboard
{
public:
    using Factory = std::function<ViewController *()>;

    static void registerScreen(const QString &storyboard, const QString &identifier, Factory factory);
    static bool contains(const QString &storyboard, const QString &identifier);
    // A new screen, or nullptr (logged) when nothing is registered under the name.
    static ViewController *instantiate(const QString &storyboard, const QString &identifier);
};
