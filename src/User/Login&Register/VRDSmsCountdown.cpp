/*
 * Drives the SMS resend countdowns. Each countdown is a process-wide object bound to a TimerSlot.
 * Each second the slot's timer ticks whichever countdown currently owns it. start() and resume()
 * make a countdown the owner and restart the timer. tick() lowers the atomic count and emits
 * countShown or finished, depending on the form. The two phone-binding countdowns share one slot,
 * so taking it moves the ticks from one to the other.
 */
#include "VRDSmsCountdown.h"

#include <QCoreApplication>

#include <utility>

VRDSmsCountdown::TimerSlot::TimerSlot()
{
    timer.setInterval(1000);
    // The owner is a QPointer, so once its countdown is destroyed the timer stops itself on the
    // next tick.
    connect(&timer, &QTimer::timeout, this, [this] {
        if (owner)
            owner->tick();
        else
            timer.stop();
    });
}

VRDSmsCountdown::VRDSmsCountdown(Form form, TimerSlot *slot)
    : m_form(form)
    , m_slot(slot)
{}

VRDSmsCountdown::~VRDSmsCountdown()
{
    // The timer is stopped only if this countdown still owns the slot, so a sibling that took over
    // the slot keeps running.
    if (m_slot->owner == this)
        m_slot->timer.stop();
}

namespace {
// Kept for the whole run and never destroyed: their timers must not outlive the event loop.
template<typename T, typename... Args>
T *processWide(Args &&...args)
{
    // The object is moved to the application's thread, so its connected lambdas run on the main
    // thread even when it was first requested elsewhere.
    auto *object = new T(std::forward<Args>(args)...);
    if (QCoreApplication *app = QCoreApplication::instance())
        object->moveToThread(app->thread());
    return object;
}

VRDSmsCountdown::TimerSlot *phoneBindSlot()
{
    // Shared by originalCountdown and newCountdown, so starting one of them stops the other's
    // ticks.
    static auto *slot = processWide<VRDSmsCountdown::TimerSlot>();
    return slot;
}
} // namespace

VRDSmsCountdown &VRDSmsCountdown::registerCountdown()
{
    static auto *countdown = processWide<VRDSmsCountdown>(ShowThenCount, processWide<TimerSlot>());
    return *countdown;
}

VRDSmsCountdown &VRDSmsCountdown::originalCountdown()
{
    static auto *countdown = processWide<VRDSmsCountdown>(CountThenShow, phoneBindSlot());
    return *countdown;
}

VRDSmsCountdown &VRDSmsCountdown::newCountdown()
{
    static auto *countdown = processWide<VRDSmsCountdown>(CountThenShow, phoneBindSlot());
    return *countdown;
}

VRDSmsCountdown &VRDSmsCountdown::withdrawCountdown()
{
    static auto *countdown = processWide<VRDSmsCountdown>(CountThenShow, processWide<TimerSlot>());
    return *countdown;
}

VRDSmsCountdown &VRDSmsCountdown::cashAccountCountdown()
{
    static auto *countdown = processWide<VRDSmsCountdown>(CountThenShow, processWide<TimerSlot>());
    return *countdown;
}

bool VRDSmsCountdown::isTicking() const
{
    // A countdown that lost its slot reports false even while the slot's timer runs.
    return m_slot->owner == this && m_slot->timer.isActive();
}

void VRDSmsCountdown::takeSlot()
{
    // Stopping first makes the next tick come a full second after the start.
    m_slot->timer.stop();
    m_slot->owner = this;
    m_slot->timer.start();
}

void VRDSmsCountdown::start()
{
    m_count.store(Seconds);
    takeSlot();
}

void VRDSmsCountdown::resume()
{
    takeSlot();
}

void VRDSmsCountdown::tick()
{
    if (m_form == ShowThenCount) {
        // ShowThenCount: the count starts at 60, so ticks 1 to 60 show 60 down to 1. Tick 61 reads
        // 0 and finishes, leaving the count at -1.
        const int shown = m_count.fetch_sub(1);
        if (shown < 1) {
            if (m_slot->owner == this)
                m_slot->timer.stop();
            emit finished();
        } else {
            emit countShown(shown);
        }
        return;
    }
    // CountThenShow: tick 1 shows 59 and tick 59 shows 1. Tick 60 reaches 0 and finishes.
    const int left = m_count.fetch_sub(1) - 1;
    if (left > 0) {
        emit countShown(left);
        return;
    }
    if (m_slot->owner == this)
        m_slot->timer.stop();
    emit finished();
}

void VRDSmsCountdown::reset()
{
    if (m_slot->owner == this)
        m_slot->timer.stop();
    // No signal is emitted, so a button following this countdown keeps whatever it last showed.
    m_count.store(0);
}
