#pragma once

#include <QSize>

class QLabel;

// The size of a message label (toast, HUD): as wide as its text on one line, up to most of
// the window's width, then wrapped to as many lines as the text needs. Word wrap is left on
// exactly when the text wraps.
namespace MessageSize {
// The widest a message may be, for a window of the given width.
int maximumWidth(int windowWidth);
QSize fitting(QLabel *label, int windowWidth);
// As fitting(), for a label that may take at most `width`.
QSize fittingWithin(QLabel *label, int width);
} // namespace MessageSize
