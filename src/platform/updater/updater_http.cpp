/*
 * Performs one HTTPS GET with libcurl and returns the status and body. on_body appends each
 * received chunk to a Collector and aborts the transfer once the body would exceed the request's
 * limit. updater_get sets up the handle, the optional extra CA bundle and the Accept header, then
 * runs the transfer. It turns a size overflow, a curl error or success into its result.
 */
#include "platform/updater/updater_http.h"

#include "platform/net/trust_bundle.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace velmo {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Collector {
    std::string body;
    size_t limit = 0;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    size_t length = size * count;
    // A limit of 0 refuses any non-empty body.
    if (collector->body.size() + length > collector->limit) {
        collector->too_large = true;
        return 0;  // ends the transfer
    }
    collector->body.append(data, length);
    return length;
}

}  // namespace

Result<UpdaterHttpAnswer> updater_get(const UpdaterHttpRequest& request) {
    static std::once_flag global_init;
    // curl_global_init must run before any handle is made and is not safe to run concurrently, so
    // it runs once across all threads.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::string bundle;
    if (!request.extra_ca_file.empty()) {
        auto loaded = trust_bundle(request.extra_ca_file);
        if (!loaded) return loaded.error();
        bundle = std::move(loaded.value());
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return make_error("request to " + request.url + " failed: out of memory");
    CURL* e = easy.get();
    Collector collector;
    collector.limit = request.max_body;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(request.connect_timeout.count())));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stall_limit.count())));
    // Lets curl refuse early when the announced size already exceeds the limit; on_body covers
    // bodies without an announced size.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &collector);
    // CURL_BLOB_NOCOPY makes curl read `bundle` in place, so `bundle` and `ca` must stay alive
    // until curl_easy_perform returns.
    curl_blob ca{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
    if (!bundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca);
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = curl_easy_perform(e);
    // too_large is checked first because an abort from on_body surfaces as a write error, which
    // would hide the size reason.
    if (collector.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return make_error("the answer from " + request.url + " exceeds " + std::to_string(request.max_body) + " bytes");
    if (code != CURLE_OK)
        return make_error("request to " + request.url + " failed: " +
                          (error_text[0] ? std::string(error_text) : curl_easy_strerror(code)));
    long status = 0;
    // With redirects followed, the status is that of the last response.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    return UpdaterHttpAnswer{static_cast<int>(status), std::move(collector.body)};
}

}  // namespace velmo
