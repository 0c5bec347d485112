// The settings record: an "/app/settings" body text with its ads and update gates.
#include "fuzz_support.h"
#include "models/app_settings.h"
#include "services/api_client.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::run([&] { (void)AppSettings::fromJson(ApiClient::decodeStrict(fuzz::text(data, size))); });
}
