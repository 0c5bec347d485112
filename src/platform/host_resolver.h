#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace morvane {

// Turns a host name into its addresses.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The host's addresses (an address given as text is its own answer). Fails with the reason
    // when the name has none.
    virtual QCoro::Task<QList<QHostAddress>> lookup(QString host) = 0;
};

// The system's resolver, through QHostInfo.
class SystemHostResolver final : public HostResolver {
public:
    QCoro::Task<QList<QHostAddress>> lookup(QString host) override;
};

} // namespace morvane
