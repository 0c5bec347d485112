#pragma once

#include "platform/connectivity_monitor.h"

namespace morvane::test {

// A monitor the test drives: report() delivers an event exactly as given.
class FakeConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    using ConnectivityMonitor::ConnectivityMonitor;

    void start() override { ++m_starts; }
    int starts() const { return m_starts; }

    void report(const QStringList& kinds) { emit connectivityChanged(kinds); }
    void reportOffline() { report({QStringLiteral("none")}); }
    void reportOnline(const QString& kind = QStringLiteral("wifi")) { report({kind}); }

private:
    int m_starts = 0;
};

} // namespace morvane::test
