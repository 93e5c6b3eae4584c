#pragma once

#include "data/database_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <utility>

namespace tarvo::test {

// Waits in tests wait for what they check, with a limit far above what even a busy machine needs.
constexpr int kWaitLimitMs = 15000;

// Lets events run until the condition holds; false when the limit passed first.
template <typename Pred>
bool waitFor(Pred pred, int ms = kWaitLimitMs)
{
    return QTest::qWaitFor(std::move(pred), ms);
}

// Runs what is already posted to this thread, deferred deletions included, a few rounds over so that
// what that work posts runs too. For checks that something did not happen, where no event says so.
inline void drainEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Lets both database workers finish every job queued so far and their answers reach this thread, again
// for the jobs those answers queue in turn: afterwards nothing started before is still on its way.
inline bool drainDatabase(data::DatabaseService& db, int rounds = 4)
{
    for (int i = 0; i < rounds; ++i) {
        QFuture<void> writing = db.run([](data::Sql&) {});
        QFuture<void> reading = db.read([](data::Sql&) {});
        if (!QTest::qWaitFor([&] { return writing.isFinished() && reading.isFinished(); }, kWaitLimitMs))
            return false;
        drainEvents();
    }
    return true;
}

// The timers the program names so that tests can drive them instead of waiting them out.
inline QTimer* namedTimer(const QObject* owner, const QString& name)
{
    return owner ? owner->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

inline bool timerRunning(const QObject* owner, const QString& name)
{
    const QTimer* timer = namedTimer(owner, name);
    return timer && timer->isActive();
}

// Fires a running timer now, as when its time has come (a single-shot one stops first, as it would);
// false when it was not running, so nothing was waiting on it.
inline bool fireTimer(QTimer* timer)
{
    if (!timer || !timer->isActive())
        return false;
    if (timer->isSingleShot())
        timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
    return true;
}

inline bool fireTimer(const QObject* owner, const QString& name) { return fireTimer(namedTimer(owner, name)); }

} // namespace tarvo::test
