#pragma once

#include <QIcon>
#include <QImage>

// The application's own images by name (resources/images/<name>.png).
namespace Assets {
// A null image, logged, when there is none of that name.
QImage imageNamed(const QString &name);
QIcon iconNamed(const QString &name);
} // namespace Assets
