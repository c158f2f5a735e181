#pragma once
// The HTTP client behind the front end's fetch, on libcurl. A request's URL, and the URL of every
// redirect it follows, pass the caller's check before anything is sent to it. A request that may
// change something (anything but GET, HEAD, OPTIONS, PUT, DELETE) goes out once: it never rides a
// reused connection, which curl would silently send it again on when that connection turns out
// dead. Each transfer runs on its own thread; results are handed to callbacks, which may run on any
// thread. All methods are safe from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace velmo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;  // bytes
};

struct HttpHead {
    int status = 0;
    std::string status_text;
    std::string url;  // after redirects
    bool redirected = false;
    HttpHeaders headers;
};

// Decides whether a URL may be requested; the error names the URL.
using UrlCheck = std::function<Result<void>(std::string_view url)>;
using TaskSpawner = std::function<void(std::function<void()>)>;

struct HttpClientOptions {
    std::string cookie_jar;     // cookie file, loaded once and rewritten as cookies change; empty: none
    std::string extra_ca_file;  // trusted in addition to the system store (read at the first request; one that
                                // cannot be read leaves the system store alone); empty: the system store only
    std::string user_agent;
    int max_redirects = 20;
    // A connection not made in this time fails; so does a transfer that moves less than a byte a
    // second for `stall_limit` (a peer gone without a word, a half-open connection after a suspend).
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::seconds stall_limit{120};
    TaskSpawner spawn;  // runs one transfer; must not run it on the calling thread
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Checks the URL and starts the transfer; the id names the request in the calls below, which
    // only `owner` (the calling window) may make.
    Result<std::uint64_t> start(HttpRequest request, UrlCheck check, std::string owner);
    // The answer's head, once it has arrived (after all redirects).
    void await_head(std::uint64_t id, std::string_view owner, std::function<void(Result<HttpHead>)> done);
    // The whole body, once it has arrived; the request is then forgotten.
    void read_body(std::uint64_t id, std::string_view owner, std::function<void(Result<std::string>)> done);
    // Stops the transfer and forgets the request; pending callbacks get an error.
    Result<void> cancel(std::uint64_t id, std::string_view owner);
    // Drops an answer whose body will not be read.
    Result<void> cancel_body(std::uint64_t id, std::string_view owner);

    size_t open_requests() const;

    struct Transfer;
    struct Shared;

private:
    explicit HttpClient(HttpClientOptions options);
    std::shared_ptr<Transfer> find(std::uint64_t id, std::string_view owner);
    void forget(std::uint64_t id);

    HttpClientOptions m_options;
    std::shared_ptr<Shared> m_shared;  // curl share and trust, kept alive by running transfers
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<Transfer>> m_requests;
    std::uint64_t m_next_id = 1;
};

}  // namespace velmo
