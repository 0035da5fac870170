#pragma once

#include <QtGlobal>

// Paging of a list reply (the reply key "paginatin").
struct PageInfo
{
    qint32 size = 0;
    qint32 currentPage = 0;
    qint32 totalPage = 0;
};
