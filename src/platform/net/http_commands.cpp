/*
 * Turns the front end's fetch calls into HttpClient requests. A fetch call is checked against the
 * caller's grants, and its arguments are parsed into an HttpRequest. The client then starts it
 * under an id that goes back to the page. Later calls name that id as `rid` along with the
 * caller's window label. Head and body replies come from the client's callbacks, which hold a copy
 * of the call and answer it later, from whatever thread the transfer finishes on.
 */
#include "platform/net/http_commands.h"

#include <algorithm>
#include <array>

#include "platform/net/base64.h"

namespace velmo {

namespace {

// An empty string is not a token, so an empty method or header name is refused.
bool is_token(std::string_view text) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](unsigned char c) {
        return std::isalnum(c) || extra.find(char(c)) != std::string_view::npos;
    });
}

// Lengths must match first, so "Host" equals "HOST" but not "Hosts".
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Headers that describe the connection or the framing: the client sets them itself.
bool managed_header(std::string_view name) {
    // A page header with one of these names is dropped in request_arg rather than refused, so the
    // call still succeeds.
    constexpr std::array<std::string_view, 6> names = {"host", "content-length", "transfer-encoding", "connection", "expect", "upgrade"};
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return same_name(n, name); });
}

// A missing or null `method`, `headers` or `body` keeps the default (GET, no headers, no body). A
// wrong type fails the whole call with an error naming the command.
Result<HttpRequest> request_arg(const CommandCall& call) {
    if (!call.args || !call.args->is_object()) return make_error(call.name + ": arguments must be an object");
    const Json& a = *call.args;
    HttpRequest request;
    auto url = a.find("url");
    if (url == a.end() || !url->is_string()) return make_error(call.name + ": missing or invalid `url`");
    request.url = url->get<std::string>();

    if (auto method = a.find("method"); method != a.end() && !method->is_null()) {
        if (!method->is_string() || !is_token(method->get<std::string>())) return make_error(call.name + ": invalid `method`");
        request.method = method->get<std::string>();
        std::string upper = request.method;
        // Only the seven standard names are uppercased, so "post" goes out as POST while an
        // extension method like "purge" keeps its case. CONNECT, TRACE and TRACK are refused in
        // any letter case.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        for (std::string_view standard : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH"})
            if (upper == standard) request.method = upper;
        if (upper == "CONNECT" || upper == "TRACE" || upper == "TRACK")
            return make_error(call.name + ": method " + request.method + " is not allowed");
    }
    if (auto headers = a.find("headers"); headers != a.end() && !headers->is_null()) {
        if (!headers->is_array()) return make_error(call.name + ": `headers` must be a list of [name, value]");
        for (const auto& pair : *headers) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return make_error(call.name + ": `headers` must be a list of [name, value]");
            std::string name = pair[0], value = pair[1];
            // The view is three bytes long so NUL counts too; a value with CR, LF or NUL could
            // start a new header line.
            if (!is_token(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                return make_error(call.name + ": invalid header " + name);
            if (!managed_header(name)) request.headers.emplace_back(std::move(name), std::move(value));
        }
    }
    if (auto body = a.find("body"); body != a.end() && !body->is_null()) {
        if (!body->is_string()) return make_error(call.name + ": `body` must be base64 text");
        // This runs after normalizing, so a body on "get" is refused as well.
        if (request.method == "GET" || request.method == "HEAD")
            return make_error(call.name + ": a " + request.method + " request has no body");
        auto bytes = base64_decode(body->get<std::string>());
        if (!bytes) return make_error(call.name + ": `body` must be base64 text");
        request.body = std::move(bytes.value());
    }
    return request;
}

// Only a non-negative integer passes; a negative number, a fraction or a numeric string is
// refused.
Result<std::uint64_t> rid_arg(const CommandCall& call) {
    if (call.args && call.args->is_object())
        if (auto rid = call.args->find("rid"); rid != call.args->end() && rid->is_number_unsigned())
            return rid->get<std::uint64_t>();
    return make_error(call.name + ": missing or invalid `rid`");
}

Json headers_json(const HttpHeaders& headers) {
    Json list = Json::array();
    for (const auto& [name, value] : headers) list.push_back({name, value});
    return list;
}

}  // namespace

void register_http_commands(PlatformCommands& commands, std::shared_ptr<HttpClient> client,
                            std::shared_ptr<const AccessPolicy> policy) {
    commands.add("http|fetch", [client, policy](CommandCall& call, const PlatformCallContext&) {
        // The matched grants are kept so that the URL check, which the client runs on the URL and
        // each redirect, uses their URL scopes.
        auto grants = policy->grants_for(call.name, call.caller);
        if (!grants) return reply_to_call(call, grants.error());
        auto request = request_arg(call);
        if (!request) return reply_to_call(call, request.error());
        UrlCheck check = [policy, grants = grants.value()](std::string_view url) { return policy->check_url(grants, url); };
        // The caller's window label becomes the owner, and the rid commands pass the same label.
        auto id = client->start(std::move(request.value()), std::move(check), call.caller.window_label);
        if (!id) return reply_to_call(call, id.error());
        reply_to_call(call, Json(id.value()));
    });
    commands.add("http|fetch_send", [client](CommandCall& call, const PlatformCallContext&) {
        auto rid = rid_arg(call);
        if (!rid) return reply_to_call(call, rid.error());
        // The callback owns a copy of the call and replies once the head has arrived, echoing
        // `rid`.
        client->await_head(rid.value(), call.caller.window_label, [call, rid = rid.value()](Result<HttpHead> head) mutable {
            if (!head) return reply_to_call(call, head.error());
            const HttpHead& h = head.value();
            reply_to_call(call, Json{{"rid", rid}, {"status", h.status}, {"statusText", h.status_text}, {"url", h.url},
                                     {"redirected", h.redirected}, {"headers", headers_json(h.headers)}});
        });
    });
    commands.add("http|fetch_read_body", [client](CommandCall& call, const PlatformCallContext&) {
        auto rid = rid_arg(call);
        if (!rid) return reply_to_call(call, rid.error());
        client->read_body(rid.value(), call.caller.window_label, [call](Result<std::string> body) mutable {
            if (!body) return reply_to_call(call, body.error());
            // The body is raw bytes, so it crosses the bridge as base64, as the request body did.
            reply_to_call(call, Json{{"body", base64_encode(body.value())}});
        });
    });
    auto stop = [client](bool body_only) {
        return [client, body_only](CommandCall& call, const PlatformCallContext&) {
            auto rid = rid_arg(call);
            if (!rid) return reply_to_call(call, rid.error());
            auto stopped = body_only ? client->cancel_body(rid.value(), call.caller.window_label)
                                     : client->cancel(rid.value(), call.caller.window_label);
            // Stopping a request that has already ended is not an error.
            (void)stopped;
            // The reply is null either way, so the page cannot tell an unknown rid from one that
            // was stopped.
            reply_to_call(call, Json(nullptr));
        };
    };
    commands.add("http|fetch_cancel", stop(false));
    commands.add("http|fetch_cancel_body", stop(true));
}

}  // namespace velmo
