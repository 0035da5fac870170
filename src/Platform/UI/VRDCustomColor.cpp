/*
 * Each named colour is built afresh on every call from 0–255 red, green and blue components.
 * Nothing is cached, so the functions share no state.
 */
#include "VRDCustomColor.h"

namespace VRDCustomColor {
// QColor's integer constructor leaves alpha at 255, which is why every colour here is opaque.
QColor vrdBarTintColor() { return {233, 55, 55}; }
QColor vrdRedColor() { return {212, 59, 51}; }
QColor vrdBlackColor() { return {51, 51, 51}; }
QColor vrdTextFieldPlaceholderColor() { return {167, 167, 167}; }
QColor vrdTableCellSeparatorGrayColor() { return {217, 217, 217}; }
QColor vrdButtonTextGrayColor() { return {101, 101, 101}; }
QColor vrdButtonSelectedColor() { return {241, 100, 93}; }
QColor vrdTitleTextGrayColor() { return {77, 77, 77}; }
QColor vrdMainTextGrayColor() { return {90, 90, 90}; }
QColor vrdBackgroundGrayColor() { return {247, 247, 247}; }
QColor vrdRecorderTimerLabelBackgroundColor() { return {88, 88, 88}; }
} // namespace VRDCustomColor
