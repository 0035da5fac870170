/*
 * Joins the error envelope inherited from VRDErrorInfo with one page of tasks and its paging;
 * parserTaskList fills both even when the reply reports an error, and the page info may be null.
 */
#pragma once

#include "PageInfo.h"
#include "TaskListItem.h"
#include "VRDErrorInfo.h"

#include <QList>

#include <memory>

// A page of tasks.
class TaskList : public VRDErrorInfo
{
public:
    QList<TaskListItem> list() const { return m_list; }
    void setList(const QList<TaskListItem> &v) { m_list = v; }
    std::shared_ptr<PageInfo> pageInfo() const { return m_pageInfo; }
    void setPageInfo(const std::shared_ptr<PageInfo> &v) { m_pageInfo = v; }

private:
    QList<TaskListItem> m_list;
    std::shared_ptr<PageInfo> m_pageInfo;
};
