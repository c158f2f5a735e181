/*
 * These tests drive the HTTP commands through a TestBridge in the order the front end uses them:
 * http|fetch returns a request id, http|fetch_send waits for the answer's head, and
 * http|fetch_read_body returns the body as base64. Each test gets four loopback servers. The
 * service and files servers use TLS with a self-signed certificate that openssl makes once per
 * suite. The plain and outside servers answer "leaked" and must never be reached. The access
 * policy is resolved with the service, plain and files hosts as the deployment's hosts. The tests
 * cover scope, redirects, credentials, cookies, trust, cancelling, window ownership, resends,
 * stall limits and refused input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "http_loopback_server.h"
#include "platform/net/base64.h"
#include "platform/net/http_commands.h"
#include "platform/policy/policy_resolver.h"
#include "platform/updater/updater_http.h"
#include "policy_call_helpers.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::LoopbackServer;
using testing::ReceivedRequest;
using testing::Reply;
using testing::TestBridge;

using testing::read_json_folder;

// The program's capability, resolved with the loopback servers as the deployment's hosts.
std::shared_ptr<const AccessPolicy> policy_for(const std::string& service, const std::string& file1, const std::string& file2) {
    const fs::path config = VELMO_POLICY_CONFIG_DIR;
    PolicySources sources;
    sources.platform_manifests = read_json_folder(config / "permissions");
    sources.program_manifests = read_json_folder(config / "program-permissions");
    // Only the first capability file in the folder is used.
    sources.capability = read_json_folder(config / "capabilities").at(0);
    // plain's host is a file host here, so it is in scope by host but only over https; the "plain
    // http to an allowed host" case relies on this.
    sources.hosts = {{"service_host", service}, {"file_host_1", file1}, {"file_host_2", file2}};
    return std::make_shared<const AccessPolicy>(resolve_access_policy(sources).value().policy);
}

// Each of the 256 byte values appears once, NUL and high bytes included, so a body that changes
// any byte fails the comparison.
std::string all_bytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
    return bytes;
}

// A header list as the front end sends it: [[name, value], ...].
Json header_list(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    Json list = Json::array();
    for (const auto& [name, value] : pairs) list.push_back(Json::array({name, value}));
    return list;
}

struct Fetched {
    Reply head;
    std::string body;
};

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder name carries the process id, so separate test processes do not share a key,
        // certificate or cookie jar.
        dir = fs::temp_directory_path() / ("velmo-http-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1,IP:127.0.0.3 -addext basicConstraints=critical,CA:TRUE"
            " -keyout " + (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " 2>/dev/null";
        // std::system returns 0 only when the openssl command succeeded; without the files every
        // TLS test would fail later with a less clear error.
        ASSERT_EQ(std::system(command.c_str()), 0);
        tls = SSL_CTX_new(TLS_server_method());
        ASSERT_EQ(SSL_CTX_use_certificate_file(tls, (dir / "cert.pem").c_str(), SSL_FILETYPE_PEM), 1);
        ASSERT_EQ(SSL_CTX_use_PrivateKey_file(tls, (dir / "key.pem").c_str(), SSL_FILETYPE_PEM), 1);
    }
    static void TearDownTestSuite() {
        SSL_CTX_free(tls);
        fs::remove_all(dir);
    }

    void SetUp() override {
        // Every answer from outside and plain is "leaked", so a body with that text means a
        // request got through the scope.
        outside = std::make_unique<LoopbackServer>("127.0.0.2", nullptr, [](const ReceivedRequest&) { return Answer{200, {}, "leaked"}; });
        plain = std::make_unique<LoopbackServer>("127.0.0.1", nullptr, [](const ReceivedRequest&) { return Answer{200, {}, "leaked"}; });
        files = std::make_unique<LoopbackServer>("127.0.0.3", tls, [](const ReceivedRequest&) { return Answer{200, {}, "file"}; });
        service = std::make_unique<LoopbackServer>("127.0.0.1", tls, [this](const ReceivedRequest& r) { return route(r); });
        policy = policy_for(service->host(), plain->host(), files->host());
        // The jar lives in the shared suite folder, so it is removed to keep cookies from one test
        // out of the next.
        fs::remove(dir / "cookies.txt");
        bridge = std::make_unique<TestBridge>(policy);
        client = make_client((dir / "cert.pem").string());
        register_http_commands(bridge->commands(), client, policy);
    }

    static std::shared_ptr<HttpClient> make_client(std::string extra_ca, HttpClientOptions options = {}) {
        options.cookie_jar = (dir / "cookies.txt").string();
        options.extra_ca_file = std::move(extra_ca);
        // Each task the client hands over runs on its own detached thread.
        options.spawn = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
        return HttpClient::create(options).value();
    }

    // Maps each test path to a canned answer. Any other path, such as /cookie, echoes the Cookie
    // header it received.
    Answer route(const ReceivedRequest& r) {
        if (r.path == "/hello") return {200, {{"X-Test", "yes"}}, "hello"};
        if (r.path == "/echo")
            return {201, {{"X-Method", r.method}, {"X-Type", r.headers.count("content-type") ? r.headers.at("content-type") : ""}}, r.body};
        if (r.path == "/missing") return {404, {}, "no"};
        if (r.path == "/redirect-in") return {302, {{"Location", "/hello"}}, "moved"};
        if (r.path == "/redirect-out") return {302, {{"Location", "https://" + outside->host() + "/stolen"}}, ""};
        if (r.path == "/redirect-plain") return {301, {{"Location", plain->origin() + "/stolen"}}, ""};
        if (r.path == "/redirect-files") return {307, {{"Location", files->origin() + "/seen"}}, ""};
        if (r.path == "/see-other") return {303, {{"Location", "/echo"}}, ""};
        if (r.path == "/set-cookie") return {200, {{"Set-Cookie", "sid=c00k1e; Path=/"}}, ""};
        // A 3000 ms delay before the head is sent, long enough to cancel the request while it
        // waits.
        if (r.path == "/slow") return {200, {}, "late", 3000};
        if (r.path == "/stall") return {200, {}, "late", 30'000};  // well past the stall limits below
        // The connection is closed with no answer at all.
        if (r.path == "/drop") return {.drop = true};
        return {200, {}, r.headers.count("cookie") ? r.headers.at("cookie") : ""};
    }

    // Runs all three commands as the page in `window`. If http|fetch is refused, its Reply is
    // returned as the head. If the send fails, the body stays empty.
    Fetched fetch(const std::string& url, Json init = Json::object(), std::string window = "convert-panel") {
        init["url"] = url;
        Fetched out;
        Reply rid = bridge->call("http|fetch", init, testing::page_in(window));
        if (!rid.ok) return {rid, ""};
        out.head = bridge->call("http|fetch_send", {{"rid", rid.value}}, testing::page_in(window));
        if (!out.head.ok) return out;
        Reply body = bridge->call("http|fetch_read_body", {{"rid", rid.value}}, testing::page_in(window));
        EXPECT_TRUE(body.ok) << body.error;
        // The body arrives as base64 and is decoded here, so tests compare raw bytes.
        if (body.ok) out.body = base64_decode(body.value["body"].get<std::string>()).value();
        return out;
    }

    // The service replaced by one that keeps its connections open, as real servers do, and a new
    // client made with `options`.
    void keep_connections_alive(HttpClientOptions options = {}) {
        service = std::make_unique<LoopbackServer>("127.0.0.1", tls, [this](const ReceivedRequest& r) { return route(r); }, true);
        // The new server listens on a new port, so the policy, bridge and client are rebuilt to
        // match it. Replacing the old server stops it and joins its threads.
        policy = policy_for(service->host(), plain->host(), files->host());
        bridge = std::make_unique<TestBridge>(policy);
        client = make_client((dir / "cert.pem").string(), std::move(options));
        register_http_commands(bridge->commands(), client, policy);
    }

    // Counts connections to the two servers that lie outside the scope; every test that checks it
    // expects 0.
    int leaked_connections() const { return outside->connections() + plain->connections(); }

    // Shared by all tests in the suite and set only in SetUpTestSuite.
    static inline fs::path dir;
    static inline SSL_CTX* tls = nullptr;
    std::unique_ptr<LoopbackServer> outside, plain, files, service;
    std::shared_ptr<const AccessPolicy> policy;
    std::unique_ptr<TestBridge> bridge;
    std::shared_ptr<HttpClient> client;
};

// Looks for an exact, case-sensitive match in the head's [name, value] list and returns an empty
// string when the name is absent.
std::string header(const Json& head, const std::string& name) {
    for (const auto& pair : head["headers"])
        if (pair[0].get<std::string>() == name) return pair[1];
    return "";
}

TEST_F(HttpClientTest, RequestsInScopeGoOutAndAnswerWithHeadAndBody) {
    auto got = fetch(service->origin() + "/hello", {{"headers", header_list({{"X-Asked", "1"}})}});
    ASSERT_TRUE(got.head.ok) << got.head.error;
    EXPECT_EQ(got.head.value["status"], 200);
    // "Test" is the reason phrase the loopback server writes on every status line.
    EXPECT_EQ(got.head.value["statusText"], "Test");
    EXPECT_EQ(header(got.head.value, "X-Test"), "yes");
    EXPECT_EQ(got.head.value["redirected"], false);
    EXPECT_EQ(got.body, "hello");
    ASSERT_EQ(service->requests().size(), 1u);
    // The server stores header names in lower case, so the sent "X-Asked" is looked up as
    // "x-asked".
    EXPECT_EQ(service->requests()[0].headers.at("x-asked"), "1");
    // The read body is the last step of a request; after it the client holds no open request.
    EXPECT_EQ(client->open_requests(), 0u);  // forgotten once the body was read

    auto missing = fetch(service->origin() + "/missing");
    ASSERT_TRUE(missing.head.ok);
    EXPECT_EQ(missing.head.value["status"], 404);
}

TEST_F(HttpClientTest, BinaryBodiesCrossUnchangedBothWays) {
    // 512 bytes, two copies of every byte value.
    const std::string bytes = all_bytes() + all_bytes();
    auto got = fetch(service->origin() + "/echo",
                     {{"method", "put"}, {"headers", header_list({{"Content-Type", "application/octet-stream"}})}, {"body", base64_encode(bytes)}});
    ASSERT_TRUE(got.head.ok) << got.head.error;
    EXPECT_EQ(got.head.value["status"], 201);
    // The method was given as "put" and went out upper-cased.
    EXPECT_EQ(header(got.head.value, "X-Method"), "PUT");
    EXPECT_EQ(service->requests().at(0).body, bytes);
    EXPECT_EQ(got.body, bytes);
}

TEST_F(HttpClientTest, RequestsOutsideTheScopeAreRefusedBeforeAnythingIsSent) {
    const std::pair<const char*, std::string> cases[] = {
        {"plain http to an allowed host", plain->origin() + "/x"},
        {"another host", "https://" + outside->host() + "/x"},
        {"another host over http", outside->origin() + "/x"},
        {"user information hiding the host", "https://" + service->host() + "@" + outside->host() + "/x"},
    };
    for (const auto& [what, url] : cases) {
        auto got = fetch(url);
        EXPECT_FALSE(got.head.ok) << what;
        // The error text must contain the refused URL itself.
        EXPECT_NE(got.head.error.find(url), std::string::npos) << what << ": " << got.head.error;
    }
    EXPECT_EQ(leaked_connections(), 0);
    // Nothing was sent at all, not even a TLS handshake, so the refusal happened before any
    // connect.
    EXPECT_EQ(outside->bytes_received() + plain->bytes_received(), 0u);
    EXPECT_EQ(client->open_requests(), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhileTheyStayInScope) {
    auto inside = fetch(service->origin() + "/redirect-in");
    ASSERT_TRUE(inside.head.ok) << inside.head.error;
    // The relative Location "/hello" is resolved against the service origin, and the head reports
    // the final URL.
    EXPECT_EQ(inside.head.value["url"], service->origin() + "/hello");
    EXPECT_EQ(inside.head.value["redirected"], true);
    EXPECT_EQ(inside.body, "hello");

    // One redirect leads to another host over https, the other to plain http on a host that is in
    // scope; both must stop at the policy check.
    for (const char* path : {"/redirect-out", "/redirect-plain"}) {
        auto got = fetch(service->origin() + path);
        EXPECT_FALSE(got.head.ok) << path;
        EXPECT_NE(got.head.error.find("is not allowed by the access policy"), std::string::npos) << got.head.error;
    }
    EXPECT_EQ(leaked_connections(), 0);
    EXPECT_EQ(outside->bytes_received() + plain->bytes_received(), 0u);
}

TEST_F(HttpClientTest, ARedirectToAnotherOriginDropsTheCredentials) {
    // /redirect-files answers 307 to the files server, which is another host and port, so the
    // redirect changes origin.
    auto got = fetch(service->origin() + "/redirect-files", {{"headers", header_list({{"Authorization", "Bearer secret"}, {"X-Keep", "1"}})}});
    ASSERT_TRUE(got.head.ok) << got.head.error;
    EXPECT_EQ(got.body, "file");
    ASSERT_EQ(files->requests().size(), 1u);
    EXPECT_EQ(files->requests()[0].headers.count("authorization"), 0u);
    EXPECT_EQ(files->requests()[0].headers.at("x-keep"), "1");
    // The first hop, to the same origin, still carried the Authorization header.
    EXPECT_EQ(service->requests().at(0).headers.at("authorization"), "Bearer secret");
}

TEST_F(HttpClientTest, SeeOtherTurnsAPostIntoAGetWithoutBody) {
    // /see-other answers 303 to /echo, which echoes the method it received and the body.
    auto got = fetch(service->origin() + "/see-other", {{"method", "POST"}, {"body", base64_encode("{}")}, {"headers", header_list({{"Content-Type", "application/json"}})}});
    ASSERT_TRUE(got.head.ok) << got.head.error;
    EXPECT_EQ(header(got.head.value, "X-Method"), "GET");
    // An empty echo shows the body was dropped along with the method change.
    EXPECT_EQ(got.body, "");
}

TEST_F(HttpClientTest, CookiesAreKeptInTheJar) {
    ASSERT_TRUE(fetch(service->origin() + "/set-cookie").head.ok);
    auto echoed = fetch(service->origin() + "/cookie");
    EXPECT_EQ(echoed.body, "sid=c00k1e");
    // The jar is rewritten as each transfer's handle closes, just after its answer.
    std::string text;
    // Polls up to 100 times at 20 ms, about 2 s in all, until the jar file holds the cookie.
    for (int i = 0; i < 100 && text.find("c00k1e") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream jar(dir / "cookies.txt");
        text.assign(std::istreambuf_iterator<char>(jar), {});
    }
    EXPECT_NE(text.find("c00k1e"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "cookies.txt").c_str(), &info), 0);
    // Only the owner may read or write the jar.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new client (the next start of the program) sends the stored cookie.
    register_http_commands(bridge->commands(), make_client((dir / "cert.pem").string()), policy);
    EXPECT_EQ(fetch(service->origin() + "/cookie").body, "sid=c00k1e");
}

TEST_F(HttpClientTest, OnlyTheSystemStoreAndTheGivenAuthorityAreTrusted) {
    // Without an extra authority, or with one that cannot be read, the system store alone is in force.
    for (std::string extra : {std::string(), (dir / "missing.pem").string()}) {
        register_http_commands(bridge->commands(), make_client(extra), policy);
        auto got = fetch(service->origin() + "/hello");
        EXPECT_FALSE(got.head.ok) << extra;
        EXPECT_NE(got.head.error.find("certificate"), std::string::npos) << got.head.error;
    }
}

TEST_F(HttpClientTest, CancelStopsAWaitingRequest) {
    Reply rid = bridge->call("http|fetch", {{"url", service->origin() + "/slow"}});
    ASSERT_TRUE(rid.ok) << rid.error;
    std::promise<std::string> error;
    // The head is awaited straight on the client as convert-panel, so its error text can be read
    // after the cancel.
    client->await_head(rid.value.get<std::uint64_t>(), "convert-panel", [&](Result<HttpHead> head) {
        error.set_value(head ? "" : head.error().text);
    });
    EXPECT_TRUE(bridge->call("http|fetch_cancel", {{"rid", rid.value}}).ok);
    // The stand-in answers only after 3 s: an answer at all would not be "cancelled".
    EXPECT_NE(error.get_future().get().find("cancelled"), std::string::npos);
    // A cancelled request id is gone, so sending it again fails.
    EXPECT_FALSE(bridge->call("http|fetch_send", {{"rid", rid.value}}).ok);
}

TEST_F(HttpClientTest, ARequestBelongsToTheWindowThatMadeIt) {
    Reply rid = bridge->call("http|fetch", {{"url", service->origin() + "/hello"}});
    ASSERT_TRUE(rid.ok);
    // Another window may not use this request id.
    Reply other = bridge->call("http|fetch_send", {{"rid", rid.value}}, testing::page_in("float-notify"));
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(bridge->call("http|fetch_send", {{"rid", rid.value}}).ok);
}

TEST_F(HttpClientTest, ARequestThatChangesSomethingGoesOutOnceWhenItsConnectionDrops) {
    keep_connections_alive();
    for (const char* method : {"POST", "PATCH"}) {
        ASSERT_TRUE(fetch(service->origin() + "/hello").head.ok);  // leaves a connection to reuse
        // /drop closes a reused kept-alive connection without answering.
        auto dropped = fetch(service->origin() + "/drop", {{"method", method}, {"body", base64_encode("{}")}});
        EXPECT_FALSE(dropped.head.ok) << method;
    }
    std::vector<std::string> seen;
    for (const auto& request : service->requests()) seen.push_back(request.method + " " + request.path);
    // Each /drop appears once, so neither POST nor PATCH was resent on a new connection after the
    // drop.
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /hello", "POST /drop", "GET /hello", "PATCH /drop"}));
    // Idempotent requests still share connections.
    EXPECT_EQ(fetch(service->origin() + "/hello").body, "hello");
    EXPECT_EQ(fetch(service->origin() + "/hello").body, "hello");
    // Three connections in all: the first carried GET /hello and POST /drop until the drop, the
    // second GET /hello and PATCH /drop, and the third both later GETs.
    EXPECT_EQ(service->connections(), 3);
}

TEST_F(HttpClientTest, BothClientsGiveUpOnAPeerThatStopsAnswering) {
    HttpClientOptions options;
    // The stall limit is 1 s against /stall's 30 s delay, so the wait must end at the limit.
    options.stall_limit = std::chrono::seconds(1);
    keep_connections_alive(options);
    auto stalled = fetch(service->origin() + "/stall");
    ASSERT_FALSE(stalled.head.ok);
    EXPECT_NE(stalled.head.error.find("too slow"), std::string::npos) << stalled.head.error;

    // The updater's own request path is held to the same 1 s stall limit and must fail the same
    // way.
    UpdaterHttpRequest update{service->origin() + "/stall", "application/json", 1024, (dir / "cert.pem").string()};
    update.stall_limit = std::chrono::seconds(1);
    auto answer = updater_get(update);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().text.find("too slow"), std::string::npos) << answer.error().text;
}

TEST_F(HttpClientTest, MalformedRequestsAreRefused) {
    // Refused cases: a GET with a body, TRACE, a method carrying a request line, a header value
    // with CRLF and a second header, and a body that is not base64.
    const Json cases[] = {
        {{"url", service->origin() + "/echo"}, {"method", "GET"}, {"body", base64_encode("x")}},
        {{"url", service->origin() + "/echo"}, {"method", "TRACE"}},
        {{"url", service->origin() + "/echo"}, {"method", "GET /x HTTP/1.1\r\n"}},
        {{"url", service->origin() + "/echo"}, {"headers", header_list({{"X-Bad", "a\r\nHost: evil"}})}},
        {{"url", service->origin() + "/echo"}, {"method", "POST"}, {"body", "not base64!"}},
    };
    for (const auto& args : cases) EXPECT_FALSE(bridge->call("http|fetch", args).ok) << args.dump();
    // Every case fails at http|fetch, before any connection is made.
    EXPECT_EQ(service->connections(), 0);
}

}  // namespace
}  // namespace velmo
