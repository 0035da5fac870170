#include "LocalizedFileModel.h"

#include <QFileSystemModel>
#include <QLocale>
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
    const QLocale locale; // the application's, not the system's
    switch (index.column()) {
    case Size:
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    case Kind:
        // Other kinds come from the MIME database, which follows the application's locale.
        if (files->isDir(source))
            return QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
        break;
    case Modified:
        return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}
