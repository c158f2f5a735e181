#include "platform/posix/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/json.h"

namespace velmo {

namespace {

constexpr size_t max_request = 1 << 20;
// The line that asks the running instance to end; a launch request is a JSON object.
constexpr std::string_view quit_request = "quit";
constexpr int handover_timeout_ms = 2000;

bool fill_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to the first line break, waiting at most `timeout_ms` for each piece.
bool read_line(int fd, std::string& line, int timeout_ms) {
    char buffer[4096];
    while (line.find('\n') == std::string::npos) {
        pollfd pfd{fd, POLLIN, 0};
        int ready = ::poll(&pfd, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        line.append(buffer, static_cast<size_t>(n));
        if (line.size() > max_request) return false;
    }
    line.erase(line.find('\n'));
    return true;
}

bool peer_is_this_user(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// A folder of this user that nobody else may enter; not a link to one.
bool is_private_folder(const std::string& folder) {
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0077) == 0;
}

// Connects, sends one line and waits for the running instance's acknowledgement.
enum class Handover { Done, NoInstance, Failed };

Handover send_request(const std::string& path, const std::string& line) {
    sockaddr_un address;
    if (!fill_address(path, address)) return Handover::Failed;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Handover::Failed;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(fd);
        return error == ECONNREFUSED || error == ENOENT ? Handover::NoInstance : Handover::Failed;
    }
    // The request goes to a listener of this user only.
    if (!peer_is_this_user(fd)) {
        ::close(fd);
        return Handover::Failed;
    }
    std::string answer;
    bool acknowledged = write_all(fd, line + "\n") && read_line(fd, answer, handover_timeout_ms) && answer == "ok";
    ::close(fd);
    return acknowledged ? Handover::Done : Handover::Failed;
}

Handover hand_over(const std::string& path, const LaunchRequest& self) {
    // Arguments and folder are whatever bytes the system gave; bytes that are not UTF-8 travel as
    // replacement characters (the running instance only needs to know that a launch happened).
    return send_request(path, Json{{"args", self.args}, {"cwd", self.cwd}}.dump(-1, ' ', false, Json::error_handler_t::replace));
}

int bind_listener(const std::string& path) {
    sockaddr_un address;
    if (!fill_address(path, address)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    mode_t old_mask = ::umask(0077);
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (rc != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> single_instance_socket_path(std::string_view identifier) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && *runtime && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(runtime) + "/" + std::string(identifier) + ".sock";
    // Anyone may create this name in /tmp first: use it only when it is ours and private.
    std::string folder = "/tmp/" + std::string(identifier) + "-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_folder(folder)) return std::nullopt;
    return folder + "/instance.sock";
}

GuardOutcome SingleInstanceGuard::acquire(std::string_view identifier, const LaunchRequest& self,
                                          std::unique_ptr<SingleInstanceGuard>& guard) {
    const auto found = single_instance_socket_path(identifier);
    if (!found) return GuardOutcome::Unguarded;
    const std::string& path = *found;
    // Two attempts cover a race with another instance starting at the same moment.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (hand_over(path, self)) {
            case Handover::Done: return GuardOutcome::HandedOver;
            case Handover::Failed: return GuardOutcome::Unguarded;
            case Handover::NoInstance: break;
        }
        if (int fd = bind_listener(path); fd >= 0) {
            guard.reset(new SingleInstanceGuard(fd, path));
            return GuardOutcome::Primary;
        }
        if (errno != EADDRINUSE) return GuardOutcome::Unguarded;
        // A socket file is left from an instance that is gone (connect was refused): replace it.
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && hand_over(path, self) == Handover::NoInstance)
            ::unlink(path.c_str());
    }
    return GuardOutcome::Unguarded;
}

QuitOutcome SingleInstanceGuard::request_quit(std::string_view identifier) {
    const auto path = single_instance_socket_path(identifier);
    if (!path) return QuitOutcome::NoInstance;
    switch (send_request(*path, std::string(quit_request))) {
        case Handover::Done: return QuitOutcome::Asked;
        case Handover::NoInstance: return QuitOutcome::NoInstance;
        case Handover::Failed: break;
    }
    return QuitOutcome::Failed;
}

namespace {

// Hands the acknowledged requests on, in order, on a thread of its own: however long the program
// takes with one, the listener is already waiting for the next launch.
class LaunchDelivery {
public:
    explicit LaunchDelivery(const std::function<void(LaunchRequest)>& on_launch)
        : m_thread([this, &on_launch] { deliver(on_launch); }) {}
    ~LaunchDelivery() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }
    void push(LaunchRequest request) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(request));
        }
        m_ready.notify_one();
    }

private:
    void deliver(const std::function<void(LaunchRequest)>& on_launch) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty()) return;
            LaunchRequest request = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            on_launch(std::move(request));
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<LaunchRequest> m_queue;
    bool m_closing = false;
    std::thread m_thread;
};

std::optional<LaunchRequest> parse_request(const std::string& line) {
    Json message = Json::parse(line, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    LaunchRequest request;
    if (auto args = message.find("args"); args != message.end() && args->is_array())
        for (const auto& arg : *args)
            if (arg.is_string()) request.args.push_back(arg.get<std::string>());
    if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) request.cwd = cwd->get<std::string>();
    return request;
}

}  // namespace

void SingleInstanceGuard::serve(const std::function<void(LaunchRequest)>& on_launch,
                                const std::function<void()>& on_quit) {
    const int listener = m_fd;
    LaunchDelivery delivery(on_launch);
    for (;;) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::string line;
        if (peer_is_this_user(client) && read_line(client, line, handover_timeout_ms)) {
            if (line == quit_request && on_quit) {
                write_all(client, "ok\n");
                ::close(client);
                on_quit();
                continue;
            }
            if (auto request = parse_request(line)) {
                write_all(client, "ok\n");
                delivery.push(std::move(*request));
            }
        }
        ::close(client);
    }
}

void SingleInstanceGuard::stop() { ::shutdown(m_fd, SHUT_RDWR); }

void SingleInstanceGuard::release() {
    if (m_fd < 0) return;
    stop();
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

}  // namespace velmo
