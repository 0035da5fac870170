/*
 * Keeps a process-wide count of requests in flight under one mutex, together with an optional
 * indicator callback. Push, pop and reset change the count and then refresh the indicator. The
 * refresh reads the count and the callback under the lock and calls the callback, on the main
 * thread, only after the lock is released.
 */
#include "WANetworkActivity.h"

#include "Dispatch.h"

#include <QMutex>
#include <QMutexLocker>

namespace WANetworkActivity {

static QMutex s_mutex;
static int s_count = 0;
static std::function<void(bool)> s_indicator;

void wa_refreshNetworkActivityIndicator()
{
    auto apply = [] {
        std::function<void(bool)> indicator;
        bool visible;
        {
            QMutexLocker lock(&s_mutex);
            indicator = s_indicator;
            visible = s_count > 0;
        }
        if (indicator)
            indicator(visible);
    };
    // When the call comes from another thread, apply reads the count only when it runs on the main
    // thread, so it shows the count as it is then.
    if (Dispatch::isMainThread())
        apply();
    else
        Dispatch::async_main(apply);
}

static void change(int delta, bool reset)
{
    {
        QMutexLocker lock(&s_mutex);
        // The count never goes below zero: a pop at 0 leaves 0 and still refreshes the indicator.
        s_count = reset ? 0 : qMax(0, s_count + delta);
    }
    wa_refreshNetworkActivityIndicator();
}

void wa_pushNetworkActivity() { change(1, false); }
void wa_popNetworkActivity() { change(-1, false); }
void wa_resetNetworkActivity() { change(0, true); }

int wa_networkActivityCount()
{
    QMutexLocker lock(&s_mutex);
    return s_count;
}

void setIndicator(std::function<void(bool)> indicator)
{
    QMutexLocker lock(&s_mutex);
    // Setting the callback shows nothing by itself. The callback is first called at the next push,
    // pop, reset or refresh.
    s_indicator = std::move(indicator);
}

} // namespace WANetworkActivity
