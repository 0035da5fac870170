#pragma once

#include <QString>

// The program-wide look: a default font that covers Chinese text.
namespace AppStyle {
// Call once after the QApplication exists.
void install();
// The installed family able to draw Chinese, or "" when none is found.
QString cjkFontFamily();
} // namespace AppStyle
