#pragma once

#include <QString>

#include <initializer_list>

// The phone's sandbox folders, under the app home.
namespace Paths {
QString home();
QString documents();
QString caches();
QString preferences();
QString tmp();
// "~/Documents/x" <-> "<home>/Documents/x"; other paths pass unchanged.
QString expandTilde(const QString &path);
QString abbreviateWithTilde(const QString &path);
// A name from outside (task id, serial, prompt id, file name) that may become one path
// component: non-empty, no "/", "\\", NUL, not "." or "..".
bool isSafeComponent(const QString &name);
bool areSafeComponents(std::initializer_list<QString> names);
} // namespace Paths
