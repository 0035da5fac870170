#include "MediaPicker.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

MediaPicker::Function &installed()
{
    static MediaPicker::Function picker;
    return picker;
}

QString nameFilter(MediaPicker::Filter filter)
{
    const QString photos = QStringLiteral("*.jpg *.jpeg *.JPG *.JPEG");
    const QString videos = QStringLiteral("*.mov *.MOV *.mp4 *.MP4 *.m4v");
    switch (filter) {
    case MediaPicker::Photos: return QCoreApplication::translate("Localizable", "照片") + " (" + photos + ")";
    case MediaPicker::Videos: return QCoreApplication::translate("Localizable", "视频") + " (" + videos + ")";
    case MediaPicker::AllAssets: break;
    }
    return QCoreApplication::translate("Localizable", "照片和视频") + " (" + photos + " " + videos + ")";
}

} // namespace

namespace MediaPicker {

void setPicker(Function picker)
{
    installed() = std::move(picker);
}

QStringList pick(QWidget *parent, Filter filter)
{
    if (installed())
        return installed()(parent, filter);
    return QFileDialog::getOpenFileNames(parent, QString(),
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                         nameFilter(filter));
}

} // namespace MediaPicker
