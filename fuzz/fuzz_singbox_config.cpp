// Both sing-box configuration builders: the input is one catalogue endpoint (JSON text), turned into
// the connect attempt's map as a connect does; the generated document is always built, and the
// backend's own document (full mode, with its route rules merged) whenever the map carries one.
#include "fuzz_support.h"
#include "models/vpn_server.h"
#include "services/singbox_config_builder.h"
#include "services/vpn_engine_service.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run([&] {
        const Json item = parseJson(fuzz::bytes(data, size));
        if (!item.is_object())
            return;
        const VpnEndpoint endpoint = VpnEndpoint::fromJson(item, &fuzz::logger());
        const Json attempt =
            VpnEngineService::attemptMap(endpoint.toConfigMap(), endpoint.host, int(endpoint.port));
        (void)VpnEngineService::configurationText(attempt, endpoint.protocol, fuzz::logger());
        (void)SingboxConfigBuilder::buildVlessRealityConfig(attempt, fuzz::logger());
        if (SingboxConfigBuilder::isFullSingboxConfig(attempt))
            (void)SingboxConfigBuilder::buildFullConfig(attempt, fuzz::logger());
    });
}
