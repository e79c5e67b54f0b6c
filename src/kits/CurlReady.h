#pragma once

namespace kits {

// libcurl and the TLS library under it set themselves up once per process
// (global state, random generator, algorithm tables): a few milliseconds
// the first request would otherwise spend.

// Starts that set-up on a background thread and returns at once. The
// program calls it first thing, so the set-up overlaps the window system's.
void prepareCurlInBackground();

// Returns once the set-up is done, doing it here when nothing started it.
// Call before the first libcurl call of any client.
void ensureCurlReady();

}  // namespace kits
