#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

class Navigator;

// The state of one opening of a page laid over the home screen. The navigator makes a fresh one
// for each opening; it is open from the moment the page is laid until the page leaves, by the
// page's own close() or by the user going back, and `finished` reports that end once. Work that
// ends after it changes nothing shown (check isOpen() after each wait).
class PageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator makes one for each opening of a page")

public:
    explicit PageState(Navigator& navigator, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }

    // The navigator's report: the page has left the stack. Without a close() of its own, the
    // page finishes without a result.
    void left();

signals:
    // The page has closed; `result` is true when it closed on what it was opened for (a sign-in);
    // a page without a result always reports false.
    void finished(bool result);

protected:
    Navigator& navigator() const { return m_navigator; }
    // Closes this page (not whatever page lies on top) with `result`.
    void close(bool result = false);

private:
    Navigator& m_navigator;
    bool m_open = true;
};

} // namespace morvane
