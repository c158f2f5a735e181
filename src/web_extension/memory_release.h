// Giving back the memory a large page left behind, when the page asks for it: a
// "velmo:release-memory" event on the top document makes the web process empty the engine's
// caches, collect its heaps and return their free pages to the system, once, on its main loop.
// Nothing runs until a page asks.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace velmo {

/** The event a page dispatches on its top `document` to ask for the release. */
inline constexpr char memory_release_event[] = "velmo:release-memory";

/** Listens for the event in the top frame of every page of the process. */
void listen_for_memory_release();

}  // namespace velmo
