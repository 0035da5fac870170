#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

// The get-code button's countdown after an SMS code was sent. Each screen with a code has its
// own process-wide countdown, so leaving the screen and coming back finds it still running.
// A countdown drives a 1-second timer held in a slot; two countdowns may share one slot, and
// starting either stops whatever that slot ran.
class VRDSmsCountdown : public QObject
{
    Q_OBJECT
public:
    enum Form {
        // Shows 60 down to 1 and gives the button back on the 61st tick.
        ShowThenCount,
        // Shows 59 down to 1 and gives the button back on the 60th tick.
        CountThenShow,
    };
    static constexpr int Seconds = 60;

    class TimerSlot;

    VRDSmsCountdown(Form form, TimerSlot *slot);
    ~VRDSmsCountdown() override;

    // The screens' countdowns (created on first use, on the main thread).
    static VRDSmsCountdown &registerCountdown();
    static VRDSmsCountdown &originalCountdown(); // phone binding, current phone
    static VRDSmsCountdown &newCountdown(); // phone binding, new phone (same timer as original)
    static VRDSmsCountdown &withdrawCountdown();
    static VRDSmsCountdown &cashAccountCountdown();

    Form form() const { return m_form; }
    // Seconds left; any thread may read it or set it (a good code check sets 0).
    int count() const { return m_count.load(); }
    void setCount(int count) { m_count.store(count); }
    // Whether this countdown holds its slot's running timer.
    bool isTicking() const;

    // After a code was sent: 60 seconds and a fresh timer in the slot.
    void start();
    // A screen reopened while count() > 0: a fresh timer in the slot, the count unchanged.
    void resume();
    // One timer tick (also for tests, which do not wait for real seconds).
    void tick();
    // Stops the timer and clears the count (a fresh run, as at start-up).
    void reset();

signals:
    // The get-code button's disabled title should show this number.
    void countShown(int seconds);
    // The countdown is over: the button is usable again.
    void finished();

private:
    void takeSlot();

    const Form m_form;
    TimerSlot *m_slot;
    std::atomic<int> m_count{0};
};

// One repeating 1-second timer on the main thread and the countdown it drives.
class VRDSmsCountdown::TimerSlot : public QObject
{
    Q_OBJECT
public:
    TimerSlot();
    QTimer timer;
    QPointer<VRDSmsCountdown> owner;
};
