#pragma once
// The single-instance guard: a local socket named after the application identifier in the user's
// runtime folder. A second launch hands its argument list and working directory to the running
// instance over it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct LaunchRequest {
    std::vector<std::string> args;
    std::string cwd;
};

enum class GuardOutcome {
    Primary,     // this process is the running instance; `listen` to receive later launches
    HandedOver,  // another instance took the request; this process should exit with status 0
    Unguarded,   // the guard could not be set up; start anyway
};

class SingleInstanceGuard {
public:
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Hands `self` to a running instance, or becomes the running instance (`guard` is then set).
    static GuardOutcome acquire(std::string_view identifier, const LaunchRequest& self,
                                std::unique_ptr<SingleInstanceGuard>& guard);

    // Accepts hand-overs until the process ends; blocks the calling thread. Requests from other
    // users are refused.
    void serve(const std::function<void(LaunchRequest)>& on_launch);

    // Makes a running `serve` return; safe from another thread.
    void stop();

    // Stops serving and frees the socket for the next instance.
    void release();

    const std::string& socket_path() const { return m_path; }

private:
    SingleInstanceGuard(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::string m_path;
};

// "$XDG_RUNTIME_DIR/<identifier>.sock", or a private folder under /tmp when there is no runtime folder.
std::string single_instance_socket_path(std::string_view identifier);

}  // namespace velmo
