/*
 * The server binds to a port the kernel picks and runs one listener thread that polls for
 * connections every 50 ms. Each accepted connection gets its own worker thread, which does the TLS
 * handshake when a context is given and then loops over answer_one. Requests are recorded under
 * the mutex before the handler sees them, so requests() lists even dropped or stalled ones. The
 * atomic stopping flag, set by the destructor, ends the accept loop, idle reads and answer delays,
 * and the destructor then joins the listener and the workers.
 */
#pragma once
// A small HTTP(S) server on a loopback address for the HTTP client's tests. It counts every
// connection and every byte it receives, answers one request per connection and closes it, or
// with `keep_alive` answers request after request on one connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmo::testing {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int delay_ms = 0;
    bool drop = false;  // close the connection without an answer
};

class LoopbackServer {
public:
    using Handler = std::function<Answer(const ReceivedRequest&)>;

    // `tls`: a server context holding the certificate; null for plain HTTP.
    LoopbackServer(const char* address, SSL_CTX* tls, Handler handler, bool keep_alive = false)
        : m_tls(tls), m_handler(std::move(handler)), m_keep_alive(keep_alive) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &addr.sin_addr);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 16) != 0)
            throw std::runtime_error("cannot listen on a loopback address");
        socklen_t length = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length);
        m_origin = std::string(tls ? "https://" : "http://") + address + ":" + std::to_string(ntohs(addr.sin_port));
        // The thread starts last, after every member it reads has been set.
        m_thread = std::thread([this] { serve(); });
    }

    ~LoopbackServer() {
        // The listener thread is joined first, so no worker is added while the workers are joined.
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
        std::unique_lock lock(m_mutex);
        for (auto& worker : m_workers) worker.join();
    }

    // "https://127.0.0.1:PORT"
    const std::string& origin() const { return m_origin; }
    std::string host() const { return m_origin.substr(m_origin.find("//") + 2); }
    int connections() const { return m_connections; }
    size_t bytes_received() const { return m_bytes; }
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve() {
        while (!m_stopping) {
            pollfd waiting{m_listener, POLLIN, 0};
            // The 50 ms timeout lets the loop see the stopping flag about twenty times a second.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++m_connections;
            std::lock_guard lock(m_mutex);
            m_workers.emplace_back([this, fd] { answer(fd); });
        }
    }

    void answer(int fd) {
        SSL* ssl = nullptr;
        if (m_tls) {
            ssl = SSL_new(m_tls);
            SSL_set_fd(ssl, fd);
        }
        // Request bytes (decrypted for TLS); an accepted connection counts in connections() anyway.
        auto read_raw = [&](char* buffer, int size) -> int {
            int n = ssl ? SSL_read(ssl, buffer, size) : int(::recv(fd, buffer, size_t(size), 0));
            if (n > 0) m_bytes += size_t(n);
            return n;
        };
        // A client that rejects the certificate ends the handshake here, and nothing is read.
        if (ssl && SSL_accept(ssl) != 1) return finish(ssl, fd);
        // data keeps bytes past one request, so the next answer_one on a kept-alive connection
        // starts from them.
        std::string data;
        char buffer[16384];
        do {
            if (!answer_one(ssl, fd, data, buffer, sizeof buffer, read_raw)) break;
        } while (m_keep_alive && !m_stopping);
        finish(ssl, fd);
    }

    // Reads one request from `data` and the connection, answers it; false once the connection is done.
    template <class ReadRaw>
    bool answer_one(SSL* ssl, int fd, std::string& data, char* buffer, int size, ReadRaw& read_raw) {
        size_t head_end;
        // Reads until the blank line that ends the head.
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            // An idle kept-alive connection ends when the server stops.
            while (!(ssl && SSL_pending(ssl))) {
                if (m_stopping) return false;
                pollfd readable{fd, POLLIN, 0};
                // Any non-zero result, whether readable, closed or an error, goes on to the read,
                // which reports a closed or failed connection as n <= 0.
                if (::poll(&readable, 1, 50) != 0) break;
            }
            int n = read_raw(buffer, size);
            if (n <= 0) return false;
            data.append(buffer, size_t(n));
        }
        ReceivedRequest request;
        std::string head = data.substr(0, head_end);
        size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        request.method = first.substr(0, first.find(' '));
        // For "GET /x HTTP/1.1" the method is "GET" and the path "/x", the text between the first
        // and the last space.
        request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        // at points at the CRLF before each header line, so each line starts at at + 2.
        for (size_t at = line_end; at != std::string::npos && at < head.size();) {
            size_t next = head.find("\r\n", at + 2);
            std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                // Leading spaces after the colon are skipped, and a repeated name keeps its last
                // value.
                request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = next;
        }
        // Without Content-Length the body is taken as empty.
        size_t length = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        request.body = data.substr(head_end + 4);
        while (request.body.size() < length) {
            int n = read_raw(buffer, size);
            if (n <= 0) break;
            request.body.append(buffer, size_t(n));
        }
        // Bytes past the body begin the next request. With Content-Length 2 and "{}GET ..."
        // buffered, data keeps "GET ...".
        data = request.body.size() > length ? request.body.substr(length) : "";
        request.body.resize(std::min(request.body.size(), length));
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        // The request is recorded before the handler runs, so a dropped or stalled request is
        // still listed.
        Answer answer = m_handler(request);
        // A delay ends early when the server stops, so that a stalled answer holds up no test.
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delay_ms);
             !m_stopping && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Returning false closes the connection without an answer.
        if (answer.drop || m_stopping) return false;
        // The reason phrase is always "Test". The Connection header follows the keep-alive mode,
        // and Content-Length is the body's size.
        std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Test\r\nConnection: " +
                            (m_keep_alive ? "keep-alive" : "close") + "\r\nContent-Length: " +
                            std::to_string(answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers) reply += name + ": " + value + "\r\n";
        reply += "\r\n" + answer.body;
        if (ssl)
            SSL_write(ssl, reply.data(), int(reply.size()));
        else
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        return true;
    }

    static void finish(SSL* ssl, int fd) {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(fd);
    }

    // Not owned; the test suite creates and frees the context.
    SSL_CTX* m_tls;
    Handler m_handler;
    bool m_keep_alive = false;
    int m_listener = -1;
    std::string m_origin;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    // Counts request bytes after TLS decryption, not raw socket bytes.
    std::atomic<size_t> m_bytes{0};
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::vector<std::thread> m_workers;
    std::thread m_thread;
};

}  // namespace velmo::testing
