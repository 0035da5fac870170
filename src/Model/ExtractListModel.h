/*
 * Pairs VRDErrorInfo's error fields with the withdrawal records. The getter returns a copy, so
 * changes go through the setter.
 */
#pragma once

#include "ExtractItem.h"
#include "VRDErrorInfo.h"

#include <QList>

// A list of withdrawal records.
class ExtractListModel : public VRDErrorInfo
{
public:
    QList<ExtractItem> extractItemArr() const { return m_extractItemArr; }
    void setExtractItemArr(const QList<ExtractItem> &v) { m_extractItemArr = v; }

private:
    QList<ExtractItem> m_extractItemArr;
};
