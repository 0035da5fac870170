#include "LocalizedFileModel.h"

#include "DateFormatterHelper.h"
#include "VRDHelper.h"

#include <QFileSystemModel>
#include <QMimeDatabase>

namespace {
// QFileSystemModel's columns.
enum Column { Name, Size, Kind, Modified };
} // namespace

QVariant LocalizedFileModel::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
    case Size:
        // In the client's own units ("KB", not "KiB"), as its other screens write sizes.
        return files->isDir(source) ? QString() : VRDHelper::readableFileSize(quint64(files->size(source)));
    case Kind:
        // Other kinds come from the MIME database, which follows the application's locale.
        if (files->isDir(source))
            return QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
        break;
    case Modified:
        // The short form of the uploaded-files screen: the worker knows the files by it.
        return DateFormatterHelper::uploadedDateFormatter().stringFromDate(files->lastModified(source));
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}
