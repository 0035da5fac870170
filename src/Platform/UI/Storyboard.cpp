/*
 * Keeps one process-wide table from a storyboard and identifier pair to a screen factory.
 * registerScreen fills the table, contains asks it, and instantiate calls the factory it finds. A
 * name must be registered before it is instantiated.
 */
#include "Storyboard.h"

#include "VRDLog.h"
#include "ViewController.h"

#include <QHash>

namespace {
QHash<QString, Storyboard::Factory> &registry()
{
    // Function-local static, built on first use, so registering works whatever order other statics
    // start up in.
    static QHash<QString, Storyboard::Factory> factories;
    return factories;
}

QString keyOf(const QString &storyboard, const QString &identifier)
{
    // Example: storyboard "Main" and identifier "Login" give the key "Main/Login".
    return storyboard + QLatin1Char('/') + identifier;
}
} // namespace

void Storyboard::registerScreen(const QString &storyboard, const QString &identifier, Factory factory)
{
    // Registering the same pair again replaces the earlier factory.
    registry().insert(keyOf(storyboard, identifier), std::move(factory));
}

bool Storyboard::contains(const QString &storyboard, const QString &identifier)
{
    return registry().contains(keyOf(storyboard, identifier));
}

ViewController *Storyboard::instantiate(const QString &storyboard, const QString &identifier)
{
    // value() gives an empty Factory for an unknown key, and an empty Factory tests false below.
    const Factory factory = registry().value(keyOf(storyboard, identifier));
    if (!factory) {
        VRDLogError(QStringLiteral("no screen %1 in storyboard %2").arg(identifier, storyboard));
        return nullptr;
    }
    return factory();
}
