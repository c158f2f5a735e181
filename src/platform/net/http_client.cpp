/*
 * Runs HTTP requests with libcurl on spawned tasks, tracks them by numeric id and owner, and hands
 * back their head and body through callbacks. start checks and normalizes the URL, records a
 * Transfer under a fresh id and spawns run_transfer, which follows redirects one hop at a time and
 * checks each target. The curl callbacks fill the Transfer, and publish_head followed by finish
 * wake whoever waits. await_head, read_body and cancel find the Transfer under the client's mutex
 * and forget the id once an outcome has been delivered or has failed. All transfers share one curl
 * share and trust bundle, set up by the first transfer.
 */
#include "platform/net/http_client.h"

#include "platform/net/trust_bundle.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/policy/url_pattern.h"

namespace velmo {

namespace {

// An ASCII case-insensitive comparison, because header names are case-insensitive.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Returns the first header with that name, or nullptr; the pointer is valid only while the vector
// is not modified.
const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return &value;
    return nullptr;
}

// Methods that the peer may receive twice with the effect of once (RFC 9110, 9.2.2).
bool is_idempotent(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PUT" || method == "DELETE" ||
           method == "TRACE";
}

// Only these codes count as redirects; any other status, even with a Location header, is handed to
// the caller as the final response.
bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::string trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

// What every transfer shares: the curl share (cookies, DNS, TLS sessions, connections) and the
// trust bundle. Kept alive by each running transfer, so a transfer may outlive the client.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    // One mutex per curl lock data kind, indexed in lock_share by the curl_lock_data value.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::string extra_ca_file;
    std::string ca_bundle;  // empty: curl's default (the system store)
    // Makes prepare run once, on whichever transfer gets there first.
    std::once_flag prepared;
    std::string cookie_jar;
    // Set by the first hop that uses the jar, so the file is read into the shared store only once.
    std::atomic<bool> jar_loaded{false};
    std::string user_agent;
    int max_redirects = 20;
    // create sets both to at least 1: milliseconds allowed to connect, and seconds below one byte
    // per second before curl gives up.
    long connect_timeout_ms = 0;
    long stall_seconds = 0;

    // The share outlives the easy handles attached to it, because each running transfer holds a
    // shared_ptr to this object.
    ~Shared() {
        if (share) curl_share_cleanup(share);
    }
};

// State of one request, shared by its worker task and the client's callers; the mutex guards every
// field except cancelled.
struct HttpClient::Transfer {
    std::mutex mutex;
    std::string owner;
    // Atomic because cancel sets it on one thread while on_progress polls it on the worker.
    std::atomic<bool> cancelled{false};
    bool head_ready = false;
    bool done = false;
    std::optional<Error> failure;
    HttpHead head;
    std::string body;
    // Callbacks waiting for the head; each is called once, with the head or with the failure.
    std::vector<std::function<void(Result<HttpHead>)>> head_waiters;
    std::function<void(Result<std::string>)> body_waiter;

    // Only the first call stores the head. Waiters are taken out under the lock and called after
    // it is released, so a waiter may call back into the client without deadlock.
    void publish_head(HttpHead value) {
        std::vector<std::function<void(Result<HttpHead>)>> waiters;
        {
            std::lock_guard lock(mutex);
            if (head_ready) return;
            head = value;
            head_ready = true;
            waiters.swap(head_waiters);
        }
        for (auto& waiter : waiters) waiter(value);
    }

    // Only the first call counts, because cancel and the transfer's own end may both call it.
    void finish(std::optional<Error> error) {
        std::vector<std::function<void(Result<HttpHead>)>> waiters;
        std::function<void(Result<std::string>)> reader;
        std::string bytes;
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            failure = error;
            // Waiters left here have not had a head; on success publish_head has always run before
            // finish, so they are only reached with an error.
            if (!head_ready) waiters.swap(head_waiters);
            if (body_waiter) {
                reader = std::move(body_waiter);
                // On success the body moves to the reader; on failure the body stays and the
                // reader gets the error.
                if (!error) bytes = std::move(body);
            }
        }
        for (auto& waiter : waiters) waiter(error ? Result<HttpHead>(*error) : Result<HttpHead>(head));
        if (reader) reader(error ? Result<std::string>(*error) : Result<std::string>(std::move(bytes)));
    }
};

namespace {

// The state of one hop, passed to every curl callback through its user pointer.
struct Hop {
    HttpClient::Transfer* transfer = nullptr;
    int status = 0;
    std::string status_text;
    HttpHeaders headers;
    std::string url;
    bool redirected = false;
    bool discard_body = false;  // a redirect's own body
    bool head_sent = false;
};

// curl calls this once per header line, including status lines of interim and redirect responses
// and the blank line that ends each block.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response (after an interim one): start over.
        hop->headers.clear();
        size_t first = line.find(' ');
        size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // Example: "HTTP/1.1 404 Not Found\r\n" gives status 404 and text "Not Found"; "HTTP/2
        // 200\r\n" has no second space, so the text is empty.
        hop->status = first == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(first + 1, 3)).c_str());
        hop->status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
    } else if (line == "\r\n" || line == "\n") {
        // At the end of a final block (status 200 or above), the head is published unless the
        // block is a redirect with Location, whose body is then discarded; interim 1xx blocks
        // change nothing.
        if (hop->status >= 200 && !(is_redirect(hop->status) && find_header(hop->headers, "location"))) {
            if (!hop->head_sent) {
                hop->head_sent = true;
                hop->transfer->publish_head(HttpHead{hop->status, hop->status_text, hop->url, hop->redirected, hop->headers});
            }
        } else if (hop->status >= 200) {
            hop->discard_body = true;
        }
    } else if ((line.front() == ' ' || line.front() == '\t') && !hop->headers.empty()) {
        hop->headers.back().second += " " + trim(line);
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        hop->headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    // Returning the full size tells curl the data was consumed; any other value makes it abort the
    // transfer.
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    if (!hop->discard_body) {
        // Locked because finish and read_body take the body on other threads.
        std::lock_guard lock(hop->transfer->mutex);
        hop->transfer->body.append(data, size * count);
    }
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes curl abort, and run_transfer then reports the transfer as cancelled.
    return static_cast<Hop*>(user)->transfer->cancelled ? 1 : 0;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // curl brackets each access to a shared data kind with these calls; a separate mutex per kind
    // lets different kinds be used at the same time.
    static_cast<HttpClient::Shared*>(user)->locks[data].lock();
}
void unlock_share(CURL*, curl_lock_data data, void* user) { static_cast<HttpClient::Shared*>(user)->locks[data].unlock(); }

// The library, the share and the trust bundle are set up by the first transfer, on its thread:
// reading and parsing the system store takes tens of milliseconds that a start-up need not wait for.
void prepare(HttpClient::Shared& shared) {
    std::call_once(shared.prepared, [&] {
        static std::once_flag global_init;
        // The library's global setup happens once per process, across all clients.
        std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        shared.share = curl_share_init();
        // A failed share init leaves share null for good, since call_once does not run again, and
        // every transfer then fails in run_transfer.
        if (!shared.share) return;
        curl_share_setopt(shared.share, CURLSHOPT_LOCKFUNC, lock_share);
        curl_share_setopt(shared.share, CURLSHOPT_UNLOCKFUNC, unlock_share);
        curl_share_setopt(shared.share, CURLSHOPT_USERDATA, &shared);
        for (auto data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT})
            curl_share_setopt(shared.share, CURLSHOPT_SHARE, data);
        if (shared.extra_ca_file.empty()) return;
        // An extra authority that cannot be read leaves the system store alone in force.
        if (auto bundle = trust_bundle(shared.extra_ca_file)) shared.ca_bundle = std::move(bundle.value());
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }  // also writes the cookie jar
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One transfer with redirects followed by hand, so every hop's URL is checked before it is sent.
void run_transfer(std::shared_ptr<HttpClient::Shared> shared, std::shared_ptr<HttpClient::Transfer> transfer,
                  HttpRequest request, UrlCheck check) {
    prepare(*shared);
    if (!shared->share)
        return transfer->finish(make_error("request to " + request.url + " failed: the HTTP client could not be set up"));
    bool redirected = false;
    for (int hops = 0;; ++hops) {
        // A fresh handle per hop rather than curl_easy_reset, which loses the cookie file list set
        // on the previous hop (a leak per redirect). Connections, cookies and TLS sessions live in
        // the share, so nothing is lost between hops.
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) return transfer->finish(make_error("request to " + request.url + " failed: out of memory"));
        Hop hop;
        hop.transfer = transfer.get();
        hop.url = request.url;
        hop.redirected = redirected;
        // curl writes its detailed message here; if it stays empty, the code's generic text is
        // used instead.
        char error_text[CURL_ERROR_SIZE] = {};
        CURL* e = easy.get();
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
        // Limits this hop to http and https.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // No signals, because transfers run on worker threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SHARE, shared->share);
        // An empty string makes curl offer every encoding it supports and decode the body.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, shared->connect_timeout_ms);
        // Together with LOW_SPEED_TIME: staying under one byte per second for stall_seconds aborts
        // the hop.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, shared->stall_seconds);
        // curl repeats a request whose reused connection died before any answer, which the peer
        // may already have acted on: a request that changes something takes a connection of its own.
        if (!is_idempotent(request.method)) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        if (!shared->user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, shared->user_agent.c_str());
        // NOCOPY makes curl read the bundle from shared, which this task keeps alive.
        curl_blob ca{shared->ca_bundle.data(), shared->ca_bundle.size(), CURL_BLOB_NOCOPY};
        if (!shared->ca_bundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca);
        if (!shared->cookie_jar.empty()) {
            // Read the jar into the shared cookie store once; afterwards the store is newer.
            bool load = !shared->jar_loaded.exchange(true);
            // An empty file name turns on the cookie engine without reading any file.
            curl_easy_setopt(e, CURLOPT_COOKIEFILE, load ? shared->cookie_jar.c_str() : "");
            curl_easy_setopt(e, CURLOPT_COOKIEJAR, shared->cookie_jar.c_str());
        }
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
        // Progress callbacks are off by default; turning them on lets on_progress poll the cancel
        // flag during the hop.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &hop);

        if (request.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (request.body) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
            // POSTFIELDS alone sends POST, so any other method that carries a body is named
            // explicitly.
            if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        } else if (request.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        std::unique_ptr<curl_slist, ListDeleter> headers;
        // curl adds "Expect: 100-continue" to larger bodies; the front end's peers answer at once.
        headers.reset(curl_slist_append(headers.release(), "Expect:"));
        for (const auto& [name, value] : request.headers) {
            // An empty value is sent as "Name;", which curl turns into an empty header, whereas
            // "Name:" would remove the header.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

        CURLcode code = curl_easy_perform(e);
        // Cancellation is checked before the result code, so an abort caused by on_progress is
        // reported as a cancel.
        if (transfer->cancelled) return transfer->finish(make_error("request to " + request.url + " was cancelled"));
        if (code != CURLE_OK)
            return transfer->finish(make_error("request to " + request.url + " failed: " +
                                               (error_text[0] ? std::string(error_text) : curl_easy_strerror(code))));
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        const std::string* location = find_header(hop.headers, "location");
        // A final response: the head is published here only if on_header did not publish it at the
        // end of the headers.
        if (!is_redirect(status) || !location) {
            if (!hop.head_sent) transfer->publish_head(HttpHead{hop.status, hop.status_text, hop.url, redirected, hop.headers});
            return transfer->finish(std::nullopt);
        }

        // Example: with max_redirects 20, the 21st redirect response (hops 20) fails.
        if (hops + 1 > shared->max_redirects)
            return transfer->finish(make_error("request to " + request.url + " failed: too many redirects"));
        // A relative Location is resolved against the URL of the current hop.
        auto next = resolve_url(request.url, *location);
        if (!next) return transfer->finish(next.error());
        // Every target is checked like the first URL before anything is sent to it.
        if (auto allowed = check(next.value()); !allowed) return transfer->finish(allowed.error());
        auto target = parse_http_url(next.value());
        if (!target) return transfer->finish(target.error());
        auto from = parse_http_url(request.url);
        // A current URL that cannot be parsed counts as a different origin.
        if (!from || url_origin(from.value()) != url_origin(target.value())) {
            // Credentials meant for one origin do not follow a redirect to another.
            std::erase_if(request.headers, [](const auto& header) {
                return same_name(header.first, "authorization") || same_name(header.first, "cookie");
            });
        }
        // A 303 always, and a 301 or 302 after POST, continue as GET without a body; a HEAD stays
        // HEAD.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            if (request.method != "HEAD") request.method = "GET";
            request.body.reset();
            std::erase_if(request.headers, [](const auto& header) {
                return same_name(header.first, "content-type") || same_name(header.first, "content-length");
            });
        }
        request.url = target.value().normalized;
        redirected = true;
        // The next hop starts with an empty body; this lock is released at the end of the loop
        // iteration.
        std::lock_guard lock(transfer->mutex);
        transfer->body.clear();
    }
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : m_options(std::move(options)), m_shared(std::make_shared<Shared>()) {}

HttpClient::~HttpClient() = default;

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
    // Every transfer runs on a spawned task, so a client without a spawner could not run any.
    if (!options.spawn) return make_error("the HTTP client needs a task spawner");

    std::shared_ptr<HttpClient> client(new HttpClient(options));
    Shared& shared = *client->m_shared;
    shared.cookie_jar = options.cookie_jar;
    shared.user_agent = options.user_agent;
    shared.max_redirects = options.max_redirects;
    // Clamped to at least 1, because a zero would make curl use its default connect timeout or
    // switch off the stall check.
    shared.connect_timeout_ms = std::max(1L, static_cast<long>(options.connect_timeout.count()));
    shared.stall_seconds = std::max(1L, static_cast<long>(options.stall_limit.count()));
    shared.extra_ca_file = options.extra_ca_file;
    if (!options.cookie_jar.empty()) {
        // Cookies are credentials: the jar is readable by the user only.
        int fd = ::open(options.cookie_jar.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // fchmod also tightens a jar that already existed with wider permissions; a jar that
        // cannot be opened is left to curl.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    return client;
}

// The URL is checked and normalized before an id is handed out, so a refused URL creates no
// transfer.
Result<std::uint64_t> HttpClient::start(HttpRequest request, UrlCheck check, std::string owner) {
    if (auto allowed = check(request.url); !allowed) return allowed.error();
    auto parsed = parse_http_url(request.url);
    if (!parsed) return parsed.error();
    request.url = parsed.value().normalized;

    auto transfer = std::make_shared<Transfer>();
    transfer->owner = std::move(owner);
    std::uint64_t id;
    {
        std::lock_guard lock(m_mutex);
        id = m_next_id++;
        m_requests[id] = transfer;
    }
    // The task holds shared and transfer, so it may finish after the client is gone.
    m_options.spawn([shared = m_shared, transfer, request = std::move(request), check = std::move(check)]() mutable {
        run_transfer(shared, transfer, std::move(request), std::move(check));
    });
    return id;
}

// A wrong owner looks the same as an unknown id.
std::shared_ptr<HttpClient::Transfer> HttpClient::find(std::uint64_t id, std::string_view owner) {
    std::lock_guard lock(m_mutex);
    auto it = m_requests.find(id);
    if (it == m_requests.end() || it->second->owner != owner) return nullptr;
    return it->second;
}

void HttpClient::forget(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_requests.erase(id);
}

// Answers at once when the head or a failure is already known, and otherwise queues done; a
// failure forgets the id, while a success keeps it for read_body.
void HttpClient::await_head(std::uint64_t id, std::string_view owner, std::function<void(Result<HttpHead>)> done) {
    auto transfer = find(id, owner);
    if (!transfer) return done(make_error("no such request"));
    std::optional<Result<HttpHead>> ready;
    {
        std::lock_guard lock(transfer->mutex);
        if (transfer->head_ready)
            ready = transfer->head;
        else if (transfer->done)
            ready = *transfer->failure;
        else
            transfer->head_waiters.push_back([weak = weak_from_this(), id, done = std::move(done)](Result<HttpHead> head) {
                // A weak pointer, so the queued callback does not keep the client alive; if the
                // client is gone, there is no id to forget.
                if (auto self = weak.lock(); self && !head) self->forget(id);
                done(std::move(head));
            });
    }
    if (!ready) return;
    if (!ready->ok()) forget(id);
    done(std::move(*ready));
}

// Only one reader may wait at a time. The id is forgotten once the body or the failure is
// delivered, so any later call gets "no such request".
void HttpClient::read_body(std::uint64_t id, std::string_view owner, std::function<void(Result<std::string>)> done) {
    auto transfer = find(id, owner);
    if (!transfer) return done(make_error("no such request"));
    std::optional<Result<std::string>> ready;
    {
        std::lock_guard lock(transfer->mutex);
        if (transfer->body_waiter) return done(make_error("the body is already being read"));
        if (transfer->done) {
            // The body is moved out, so the finished transfer no longer holds it.
            ready = transfer->failure ? Result<std::string>(*transfer->failure) : Result<std::string>(std::move(transfer->body));
        } else {
            transfer->body_waiter = [weak = weak_from_this(), id, done = std::move(done)](Result<std::string> body) {
                if (auto self = weak.lock()) self->forget(id);
                done(std::move(body));
            };
            return;
        }
    }
    forget(id);
    done(std::move(*ready));
}

// Forgets the id first so later lookups fail, then sets the flag the running hop polls and
// finishes with an error to wake the waiters; the worker's own later finish is ignored.
Result<void> HttpClient::cancel(std::uint64_t id, std::string_view owner) {
    auto transfer = find(id, owner);
    if (!transfer) return make_error("no such request");
    forget(id);
    transfer->cancelled = true;
    transfer->finish(make_error("request was cancelled"));
    return {};
}

// Stopping the body read cancels the whole transfer.
Result<void> HttpClient::cancel_body(std::uint64_t id, std::string_view owner) { return cancel(id, owner); }

// Counts the ids not yet forgotten, both running and finished.
size_t HttpClient::open_requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

}  // namespace velmo
