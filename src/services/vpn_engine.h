#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace morvane {

// The tunnel as the connection controller drives it: bring it up for one endpoint, take it down,
// and tell whether it runs. VpnEngineService runs sing-box behind it; tests use a double.
class VpnEngine {
public:
    virtual ~VpnEngine() = default;

    virtual void initialize() = 0;
    // Takes the tunnel for this client before anything is prepared for it (the block in the
    // firewall), as a connect would: false, with the reason in engineLastError(), when another
    // client holds it. releaseClaim gives back a claim that no tunnel followed.
    virtual bool claim() { return true; }
    virtual void releaseClaim() {}
    // True when the tunnel runs and answers; otherwise false with the reason in engineLastError().
    // `map` is the endpoint's configuration map.
    virtual QCoro::Task<bool> connect(Json map, QString host, int port, QString protocol) = 0;
    // Takes the tunnel down, sweeping stray copies. Never fails.
    virtual QCoro::Task<> disconnect() = 0;
    virtual bool isRunning() const = 0;
    virtual QString engineLastError() const = 0;
    // Told when the tunnel's process ends without having been asked to (a crash, a kill), with
    // its exit code. Not told of a stop.
    virtual void setUnexpectedExitHandler(std::function<void(int exitCode)> handler) = 0;
};

} // namespace morvane
