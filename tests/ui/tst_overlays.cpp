// The overlays' owner: what the overlay host is told to open and close, and how each opening's
// state hears of its end.
#include "ui/dialogs/confirm_state.h"
#include "ui/overlays.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

class OverlaysTest : public QObject {
    Q_OBJECT

private slots:
    // An answer ends the opening once; the host is told to open it, then to close it.
    void anOpeningEndsOnceAndTheHostFollows() {
        Overlays overlays;
        QSignalSpy opened(&overlays, &Overlays::openRequested);
        QSignalSpy closing(&overlays, &Overlays::closeRequested);
        auto* question = overlays.open(Overlays::Kind::Confirm,
                                       new ConfirmState(QStringLiteral("q"), QStringLiteral("Sure?"),
                                                        QStringLiteral("Really?"), QStringLiteral("Yes")));
        QSignalSpy answered(question, &OverlayState::finished);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).value<Overlays::Kind>(), Overlays::Kind::Confirm);
        QCOMPARE(opened.first().at(1).value<OverlayState*>(), question);
        QCOMPARE(overlays.count(), 1);

        question->answer(true);
        question->dismiss(); // the dialog's own closing afterwards changes nothing
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toBool(), true);
        QCOMPARE(closing.size(), 1);
        QCOMPARE(overlays.count(), 0);
    }

    // A state the host drew goes with its item; one never drawn goes once it has finished; one
    // whose item went first leaves no trace.
    void aStateGoesWithItsOverlay() {
        Overlays overlays;
        QPointer<OverlayState> drawn = overlays.open(Overlays::Kind::Confirm, new OverlayState);
        auto* item = new QObject;
        overlays.overlayShown(item, drawn);
        QPointer<OverlayState> undrawn = overlays.open(Overlays::Kind::Confirm, new OverlayState);
        QCOMPARE(overlays.count(), 2);

        undrawn->dismiss();
        QTRY_VERIFY(!undrawn);
        delete item; // the window went with the overlay up
        QVERIFY(!drawn);
        QCOMPARE(overlays.count(), 0);
    }
};

QTEST_GUILESS_MAIN(OverlaysTest)
#include "tst_overlays.moc"
