#include "MediaPicker.h"

#include "KeyWindow.h"
#include "DateFormatterHelper.h"
#include "LocalizedFileModel.h"
#include "VRDHelper.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeView>

namespace {

MediaPicker::Function &installed()
{
    static MediaPicker::Function picker;
    return picker;
}

QString nameFilter(MediaPicker::Filter filter)
{
    // Matched whatever the case (see pick()); the screen takes each by its content.
    const QString photos = QStringLiteral("*.jpg *.jpeg");
    const QString videos = QStringLiteral("*.mov *.mp4 *.m4v *.3gp *.3g2");
    switch (filter) {
    case MediaPicker::Photos: return QCoreApplication::translate("Localizable", "照片") + " (" + photos + ")";
    case MediaPicker::Videos: return QCoreApplication::translate("Localizable", "视频") + " (" + videos + ")";
    case MediaPicker::Images:
        return QCoreApplication::translate("Localizable", "图片") + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif)");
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

// The widest of the texts, with room around it.
int columnWidth(const QFontMetrics &metrics, const QStringList &texts)
{
    int widest = 0;
    for (const QString &text : texts)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    return widest + metrics.horizontalAdvance(QLatin1Char('M'));
}

// The dialog takes the place of the phone-sized window: the listing gets the whole width, its
// columns sized for the longest text they show, the name taking what is left. The kind column
// goes: the filter already tells the kind, and the names need the room to be told apart (a
// camera's names differ near their end, so they are cut in the middle).
void fitToWindow(QFileDialog &dialog, QWidget *window)
{
    // The listing stays in detail; the folder box gets the room of the view switches.
    for (const char *name : {"sidebar", "listModeButton", "detailModeButton"}) {
        if (QWidget *widget = dialog.findChild<QWidget *>(QLatin1String(name)))
            widget->hide();
    }
    if (auto *list = dialog.findChild<QTreeView *>()) {
        const QFontMetrics metrics(list->font());
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // The widest sizes below a TB.
        header->resizeSection(1, columnWidth(metrics, {VRDHelper::readableFileSize(999),
                                                       VRDHelper::readableFileSize(999'949),
                                                       VRDHelper::readableFileSize(999'949'999),
                                                       VRDHelper::readableFileSize(999'949'999'999)}));
        list->hideColumn(2);
        list->setTextElideMode(Qt::ElideMiddle);
        header->resizeSection(
            3, columnWidth(metrics, {DateFormatterHelper::uploadedDateFormatter().stringFromDate(
                                        QDateTime(QDate(2000, 12, 28), QTime(20, 58)))}));
        list->showColumn(3);
    }
    const QSize size = window ? window->size() : KeyWindow::screenSize();
    dialog.resize(size);
    if (window)
        dialog.move(window->pos());
}

// The narrow window cuts the folder's path: the dialog names the folder in its title, and its
// folder box keeps the end of the path, the folder's own name, rather than the middle.
class FolderBoxPainter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(box);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.frame = true;
        option.currentIcon = box->itemIcon(box->currentIndex());
        option.iconSize = box->iconSize();
        option.subControls = QStyle::SC_All;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect textRect
            = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        option.currentText = option.fontMetrics.elidedText(
            box->currentText(), Qt::ElideLeft, textRect.width() - option.iconSize.width() - 4);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

void nameTheFolder(QFileDialog &dialog)
{
    const auto showFolder = [&dialog](const QString &folder) {
        const QString name = QFileInfo(folder).fileName();
        dialog.setWindowTitle(name.isEmpty() ? QDir::toNativeSeparators(folder) : name);
    };
    showFolder(dialog.directory().absolutePath());
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, showFolder);
    if (auto *box = dialog.findChild<QComboBox *>(QStringLiteral("lookInCombo")))
        box->installEventFilter(new FolderBoxPainter(box));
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
    dialog.setFileMode(filter == Images ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    // "CLIP.MOV" and "Trip.Jpeg" are as much the worker's as "clip.mov".
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setViewMode(QFileDialog::Detail);
    // "照片", not its patterns cut off by the narrow window.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setProxyModel(new LocalizedFileModel(&dialog));
    fitToWindow(dialog, window);
    nameTheFolder(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace MediaPicker
