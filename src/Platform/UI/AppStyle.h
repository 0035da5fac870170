#pragma once

#include <QFont>
#include <QString>

// The program-wide look: a default font that covers Chinese text.
namespace AppStyle {
// Call once after the QApplication exists.
void install();
// The installed family able to draw Chinese, or "" when none is found.
QString cjkFontFamily();
// The base font at a pixel size (list rows draw their texts in the phone's point sizes).
QFont pixelFont(const QFont &base, int pixels);
} // namespace AppStyle
