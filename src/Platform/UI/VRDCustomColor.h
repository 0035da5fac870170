/*
 * Declares the app's named colours as free functions that each return a QColor by value, so every
 * caller gets its own independent instance.
 */
#pragma once

#include <QColor>

// The app's named colours, all opaque.
namespace VRDCustomColor {
QColor vrdBarTintColor();
QColor vrdRedColor();
QColor vrdBlackColor();
QColor vrdTextFieldPlaceholderColor();
QColor vrdTableCellSeparatorGrayColor();
QColor vrdButtonTextGrayColor();
QColor vrdButtonSelectedColor();
QColor vrdTitleTextGrayColor();
QColor vrdMainTextGrayColor();
QColor vrdBackgroundGrayColor();
QColor vrdRecorderTimerLabelBackgroundColor();
} // namespace VRDCustomColor
