// The web process extension: every request a page (or one of its frames) is about to send passes
// `may_request` first; a refused one is cancelled before anything leaves the process. The
// trusted origins come from the program as the initialisation data (an array of texts). A page
// may also ask the process to give back memory (memory_release.h).
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "web_extension/memory_release.h"
#include "web_extension/request_guard.h"

namespace {

std::vector<std::string>* trusted_origins = nullptr;  // for the life of the web process

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    return !(uri && velmo::may_request(uri, *trusted_origins, velmo::resolve_host));
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    trusted_origins = new std::vector<std::string>;
    if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar** origins = g_variant_get_strv(const_cast<GVariant*>(data), &count);
        for (gsize i = 0; i < count; ++i) trusted_origins->emplace_back(origins[i]);
        g_free(origins);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    velmo::listen_for_memory_release();
}
