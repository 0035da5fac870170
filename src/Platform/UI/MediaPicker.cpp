#include "MediaPicker.h"

#include "KeyWindow.h"
#include "LocalizedFileModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTreeView>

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

// The worker's pictures or videos folder; the home folder where it is missing (the dialog
// would type a missing folder's name into its name field instead of opening it).
QString startFolder(MediaPicker::Filter filter)
{
    const QString folder = QStandardPaths::writableLocation(
        filter == MediaPicker::Videos ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The dialog takes the place of the phone-sized window: the listing gets the whole width, its
// columns sized for the longest text they show; the date is one right click away.
void fitToWindow(QFileDialog &dialog, QWidget *window)
{
    if (QWidget *sidebar = dialog.findChild<QWidget *>(QStringLiteral("sidebar")))
        sidebar->hide();
    if (auto *list = dialog.findChild<QTreeView *>()) {
        const QFontMetrics metrics(list->font());
        const int padding = 2 * metrics.horizontalAdvance(QLatin1Char('M'));
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // The widest size below a GiB, and the kinds this listing shows.
        header->resizeSection(1, metrics.horizontalAdvance(QLocale().formattedDataSize((Q_INT64_C(1) << 30) - 1))
                                     + padding);
        int kindWidth = 0;
        for (const char *kind : {"inode/directory", "image/jpeg", "video/quicktime", "video/mp4"}) {
            const QString comment = QMimeDatabase().mimeTypeForName(QLatin1String(kind)).comment();
            kindWidth = qMax(kindWidth, metrics.horizontalAdvance(comment));
        }
        header->resizeSection(2, kindWidth + padding);
        list->hideColumn(3);
    }
    const QSize size = window ? window->size() : KeyWindow::screenSize();
    dialog.resize(size);
    if (window)
        dialog.move(window->pos());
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
    QWidget *window = parent ? parent->window() : KeyWindow::get();
    QFileDialog dialog(window, QString(), startFolder(filter), nameFilter(filter));
    // Qt's own dialog, so that it fits the window and speaks the application's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setProxyModel(new LocalizedFileModel(&dialog));
    fitToWindow(dialog, window);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace MediaPicker
