#include "web_extension/memory_release.h"

#include <dlfcn.h>
#include <malloc.h>

#include <string>

namespace velmo {
namespace {

// The engine keeps what a large page used (its resource, style, font and code caches, garbage
// of its script heaps, free pages of its allocators) until the system is short of memory; its
// public settings for that poll the process's size forever. Its handler for low memory is
// exported by the script engine's library, though not declared in its headers: looked up at
// run time, so that an engine without it loads this module all the same.
using HandlerSingleton = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);

WebKitScriptWorld* listener_world = nullptr;  // for the life of the web process
bool release_scheduled = false;

gboolean release_now(gpointer) {
    release_scheduled = false;
    static const auto singleton =
        reinterpret_cast<HandlerSingleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
    static const auto release = reinterpret_cast<ReleaseMemory>(
        dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
    if (singleton && release)
        release(singleton(), true, true);  // critical, synchronous: caches, code, collections, free pages
    else
        malloc_trim(0);
    return G_SOURCE_REMOVE;
}

// Called from the page's script: the release runs from the main loop once it is idle, after the
// frame that drew the smaller page, with no script on the stack; requests until then are one.
void on_release_asked() {
    if (release_scheduled) return;
    release_scheduled = true;
    g_idle_add(release_now, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    // The listener lives in a world of its own: the page's scripts see only the event.
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, listener_world);
    JSCValue* asked = jsc_value_new_function(context, nullptr, G_CALLBACK(on_release_asked), nullptr, nullptr,
                                             G_TYPE_NONE, 0);
    const std::string source =
        std::string("(asked) => document.addEventListener(\"") + memory_release_event + "\", () => asked())";
    JSCValue* listen = jsc_context_evaluate(context, source.c_str(), static_cast<gssize>(source.size()));
    JSCValue* result = jsc_value_function_call(listen, JSC_TYPE_VALUE, asked, G_TYPE_NONE);
    g_object_unref(result);
    g_object_unref(listen);
    g_object_unref(asked);
    g_object_unref(context);
}

}  // namespace

void listen_for_memory_release() {
    listener_world = webkit_script_world_new_with_name("velmo-memory-release");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}

}  // namespace velmo
