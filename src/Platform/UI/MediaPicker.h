#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// The photo library of a desktop: a multi-select file picker over image or video files, or a
// single picture of any common kind (Images). Tests and scripted runs install a function of
// their own in place of the dialog.
namespace MediaPicker {
enum Filter { Photos, Videos, AllAssets, Images };
// The chosen files in the order given; empty when cancelled.
using Function = std::function<QStringList(QWidget *parent, Filter filter)>;

void setPicker(Function picker); // an empty function brings the dialog back
QStringList pick(QWidget *parent, Filter filter);
} // namespace MediaPicker
