#include "platform/posix/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/json.h"

namespace velmo {

namespace {

constexpr size_t max_request = 1 << 20;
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

// Connects and hands the request over; true when the running instance acknowledged it.
enum class Handover { Done, NoInstance, Failed };

Handover hand_over(const std::string& path, const LaunchRequest& self) {
    sockaddr_un address;
    if (!fill_address(path, address)) return Handover::Failed;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Handover::Failed;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(fd);
        return error == ECONNREFUSED || error == ENOENT ? Handover::NoInstance : Handover::Failed;
    }
    std::string message = Json{{"args", self.args}, {"cwd", self.cwd}}.dump() + "\n";
    std::string answer;
    bool acknowledged = write_all(fd, message) && read_line(fd, answer, handover_timeout_ms) && answer == "ok";
    ::close(fd);
    return acknowledged ? Handover::Done : Handover::Failed;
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

std::string single_instance_socket_path(std::string_view identifier) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && *runtime && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(runtime) + "/" + std::string(identifier) + ".sock";
    std::string folder = "/tmp/" + std::string(identifier) + "-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder + "/instance.sock";
}

GuardOutcome SingleInstanceGuard::acquire(std::string_view identifier, const LaunchRequest& self,
                                          std::unique_ptr<SingleInstanceGuard>& guard) {
    const std::string path = single_instance_socket_path(identifier);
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

void SingleInstanceGuard::serve(const std::function<void(LaunchRequest)>& on_launch) {
    const int listener = m_fd;
    for (;;) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        std::string line;
        bool same_user = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
        if (same_user && read_line(client, line, handover_timeout_ms)) {
            Json message = Json::parse(line, nullptr, false);
            LaunchRequest request;
            if (message.is_object()) {
                if (auto args = message.find("args"); args != message.end() && args->is_array())
                    for (const auto& arg : *args)
                        if (arg.is_string()) request.args.push_back(arg.get<std::string>());
                if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string())
                    request.cwd = cwd->get<std::string>();
                write_all(client, "ok\n");
                ::close(client);
                on_launch(std::move(request));
                continue;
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
