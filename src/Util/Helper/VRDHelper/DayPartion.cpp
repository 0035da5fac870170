/*
 * Maps any moment to midnight at the start of its local calendar day.
 */
#include "DayPartion.h"

namespace DayPartion {

QDateTime dayPartDate(const QDateTime &date)
{
    return date.toLocalTime().date().startOfDay(Qt::LocalTime);
}

} // namespace DayPartion
