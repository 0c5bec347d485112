#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// The state of one opening of an overlay (a dialog, a sheet) laid over the window. Whoever offers
// the overlay makes a fresh one and opens it through the window's Overlays; the overlay is open
// until it finishes, by its own answer or by the user dismissing it, and `finished` reports that
// end once. Whoever opened it and must react to its end connects to that opening's `finished`.
class OverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Whoever offers an overlay makes one for each opening")
    // Until it finishes.
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    using QObject::QObject;

    bool isOpen() const { return m_open; }
    // Ends this opening with `result` (true when it ended on what it was opened for, a yes);
    // dismissing it (Escape, a click outside) is dismiss(). Only the first end counts.
    Q_INVOKABLE void finish(bool result);
    Q_INVOKABLE void dismiss() { finish(false); }

signals:
    void finished(bool result);
    void openChanged();

private:
    bool m_open = true;
};

} // namespace morvane
