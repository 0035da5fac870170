#pragma once

#include "VRDTaskFileManager.h"

#include <QAbstractListModel>

#include <vector>

// The rows of the uploaded-files screen: per task a header row (title and file count) followed
// by one row per finished file. Flat, so that a list view lays out thousands of rows without
// a widget each; a row's section is found from the header rows' positions.
class VRDHasUploadedModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        HeaderRole = Qt::UserRole + 1, // true on a task's header row
        SectionRole,                   // the row's section number
        SizeTextRole,                  // a file's readable stored size
        DateTextRole,                  // a file's report date, "MM-dd HH:mm"
        TitleRole,                     // a header's task title
        CountTextRole,                 // a header's file count, "(N条)"
    };

    static constexpr int kRowHeight = 59;
    static constexpr int kHeaderHeight = 48; // 47.5 on the phone

    struct Section
    {
        QString title;
        VRDTaskFileItemList items;
    };

    explicit VRDHasUploadedModel(QObject *parent = nullptr);

    void reload(const QList<Section> &sections);
    int sectionCount() const { return int(m_sections.size()); }
    int headerRow(int section) const;
    int sectionOfRow(int row) const;
    // The file of a row; none for a header.
    VRDTaskFileItemPtr itemAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Section> m_sections;
    std::vector<int> m_headerRows; // ascending
    int m_rowCount = 0;
};
