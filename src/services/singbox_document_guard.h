#pragma once

#include "core/json.h"

namespace morvane {

// A full sing-box document from the backend runs with the rights of the privileged service, so
// nothing in it may reach beyond the tunnel: a file or folder to read or write, a program to run,
// a port to listen on, something to download. What only serves the user's own eyes (the log's
// file, the "experimental" section with its cache file and Clash or V2Ray API listeners) is
// removed; anything else of that kind refuses the document.
namespace SingboxDocumentGuard {

// The document as it may run. Fails with the reason it cannot.
Json checked(Json document);

} // namespace SingboxDocumentGuard

} // namespace morvane
