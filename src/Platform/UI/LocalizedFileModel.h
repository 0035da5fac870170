#pragma once

#include <QIdentityProxyModel>

// Shows a file dialog's listing as the client writes it: Qt's file model writes sizes and
// dates in the system's locale and units and names folders in English whatever the
// translations say; here sizes and dates read as on the client's own screens.
// Put between a QFileDialog and its QFileSystemModel (QFileDialog::setProxyModel).
class LocalizedFileModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
