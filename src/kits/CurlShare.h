#pragma once

#include <curl/curl.h>

namespace kits {

// The process-wide libcurl share handle of the transfers whose policy asks
// for it (NetworkPolicy::resumeTlsSessions: the main thread's REST clients);
// applyNetworkPolicy() is the one place that hands it out. TLS sessions and
// resolved addresses outlive a single client, so the next client to the
// same service resumes the TLS session instead of a full handshake and skips
// the name look-up. Connections are never shared; every client still opens
// its own. libcurl only offers a cached session to a client whose TLS
// settings (peer and host checks, trusted roots) match those it was made with.
//
// Locked for use from any thread; the handle lives until the process ends.
CURLSH* sharedCurlState();

}  // namespace kits
