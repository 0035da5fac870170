/*
 * Pairs VRDErrorInfo's error fields with the earnings records. The getter returns a copy, so
 * changes go through the setter.
 */
#pragma once

#include "ProjectProfitItem.h"
#include "VRDErrorInfo.h"

#include <QList>

// A list of earnings records.
class ProjectProfitListModel : public VRDErrorInfo
{
public:
    QList<ProjectProfitItem> profitItemArr() const { return m_profitItemArr; }
    void setProfitItemArr(const QList<ProjectProfitItem> &v) { m_profitItemArr = v; }

private:
    QList<ProjectProfitItem> m_profitItemArr;
};
