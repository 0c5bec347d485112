// The server catalogue: the "/app/servers" body text to records, every log line included.
#include "fuzz_support.h"
#include "services/server_repository.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run([&] {
        const QList<VpnServer> servers =
            ServerRepository::parseCatalogue(fuzz::text(data, size), fuzz::logger());
        for (const VpnServer& server : servers)
            for (const VpnEndpoint& endpoint : server.endpoints)
                (void)endpoint.displayName();
    });
}
