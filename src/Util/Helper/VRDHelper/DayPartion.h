#pragma once

#include <QDateTime>

namespace DayPartion {
// The start of the date's calendar day in local time.
QDateTime dayPartDate(const QDateTime &date);
} // namespace DayPartion
