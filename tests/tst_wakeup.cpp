#include "core/wakeup.h"
#include "support/test_support.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Waits for `count` wake-ups, counting each time it runs again.
QCoro::Task<> waitTimes(Wakeup& wakeup, int count, int& resumed) {
    for (int i = 0; i < count; ++i) {
        co_await wakeup.next();
        ++resumed;
    }
}

} // namespace

class WakeupTest : public QObject {
    Q_OBJECT

private slots:
    // Many wake() calls before the waiters run resume each waiter once, from the event loop; a
    // waiter that has finished meanwhile is never touched again.
    void wakesEachWaiterOnceFromTheEventLoop() {
        Wakeup wakeup;
        int first = 0;
        int second = 0;
        auto once = start(waitTimes(wakeup, 1, first));
        auto twice = start(waitTimes(wakeup, 2, second));
        wakeup.wake();
        wakeup.wake();
        wakeup.wake();
        QCOMPARE(first, 0); // never inside the caller
        QVERIFY(once->wait());
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
        QCoreApplication::sendPostedEvents(); // every queued resumption runs now
        QVERIFY(!twice->done); // the extra calls were one wake-up, not three

        wakeup.wake();
        QVERIFY(twice->wait());
        QCOMPARE(second, 2);
    }

    // A wake() with nobody waiting is not kept for a later waiter: waiters check their condition
    // before they sleep.
    void nothingIsKeptForLaterWaiters() {
        Wakeup wakeup;
        wakeup.wake();
        int resumed = 0;
        auto waiting = start(waitTimes(wakeup, 1, resumed));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!waiting->done);
        wakeup.wake();
        QVERIFY(waiting->wait());
    }
};

QTEST_GUILESS_MAIN(WakeupTest)
#include "tst_wakeup.moc"
