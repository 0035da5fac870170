/*
 * Builds a flat list model out of task sections. reload records the row where each section's
 * header falls, and every lookup maps a flat row back to its section with a binary search over
 * those positions. A row is a header when it equals its section's header position; otherwise its
 * offset past the header picks the file. data answers the height, header and section roles for
 * every row, then the title and count texts for headers and the name, size and date for files.
 */
#include "VRDHasUploadedModel.h"

#include "DateFormatterHelper.h"
#include "VRDHelper.h"

#include <QCoreApplication>
#include <QSize>

#include <algorithm>

VRDHasUploadedModel::VRDHasUploadedModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VRDHasUploadedModel::reload(const QList<Section> &sections)
{
    // A full reset rather than row inserts: the header positions of every later section shift
    // together, so views drop all their indexes at once.
    beginResetModel();
    m_sections = sections;
    m_headerRows.clear();
    m_headerRows.reserve(m_sections.size());
    int row = 0;
    // Example: sections of 2 files and of 0 files give header rows 0 and 3 and a row count of 4; a
    // section without files still takes its header row.
    for (const Section &section : std::as_const(m_sections)) {
        m_headerRows.push_back(row);
        row += 1 + int(section.items.size());
    }
    m_rowCount = row;
    endResetModel();
}

int VRDHasUploadedModel::headerRow(int section) const
{
    // An out-of-range section gives -1 instead of indexing past the vector.
    return section >= 0 && section < sectionCount() ? m_headerRows[size_t(section)] : -1;
}

int VRDHasUploadedModel::sectionOfRow(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return -1;
    // upper_bound finds the first header after the row, and the section before it owns the row.
    // With headers {0, 3}: row 2 gives position 1, so section 0; row 3 gives position 2, so
    // section 1. With no sections the row count is 0, so the range check has already returned.
    return int(std::upper_bound(m_headerRows.cbegin(), m_headerRows.cend(), row) - m_headerRows.cbegin()) - 1;
}

VRDTaskFileItemPtr VRDHasUploadedModel::itemAt(int row) const
{
    const int section = sectionOfRow(row);
    if (section < 0)
        return {};
    // On a header row the offset is -1 and QList::value returns an empty pointer; row 2 of the
    // section at row 0 gives offset 1, its second file.
    return m_sections.at(section).items.value(row - m_headerRows[size_t(section)] - 1);
}

int VRDHasUploadedModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the root has children.
    return parent.isValid() ? 0 : m_rowCount;
}

QVariant VRDHasUploadedModel::data(const QModelIndex &index, int role) const
{
    const int section = index.isValid() ? sectionOfRow(index.row()) : -1;
    if (section < 0)
        return {};
    const bool header = m_headerRows[size_t(section)] == index.row();
    switch (role) {
    case Qt::SizeHintRole:
        // Both heights come from the model, so the view lays out thousands of rows without asking
        // the delegate.
        return QSize(0, header ? kHeaderHeight : kRowHeight);
    case HeaderRole:
        return header;
    case SectionRole:
        return section;
    default:
        break;
    }
    if (header) {
        const Section &s = m_sections.at(section);
        switch (role) {
        case Qt::DisplayRole:
            // A title "A" with 3 files reads "A(3条)".
            return QCoreApplication::translate("Localizable", "%1(%2条)").arg(s.title).arg(s.items.size());
        case TitleRole:
            return s.title;
        case CountTextRole:
            return QCoreApplication::translate("Localizable", "(%1条)").arg(s.items.size());
        default:
            return {};
        }
    }
    // The row is past its section's header here, so the offset is in range and the pointer is set.
    const VRDTaskFileItemPtr item = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item->fileName();
    case SizeTextRole:
        // A record without a stored size counts as 0 bytes.
        return VRDHelper::readableFileSize(item->readFileSize().value_or(0));
    case DateTextRole:
        return DateFormatterHelper::uploadedDateFormatter().stringFromDate(item->lastDate());
    default:
        return {};
    }
}
