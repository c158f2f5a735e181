#pragma once
// The single-instance guard: a local socket named after the application identifier in the user's
// runtime folder. A second launch hands its argument list and working directory to the running
// instance over it; `velmo-desktop --quit` asks it to end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct LaunchRequest {
    std::vector<std::string> args;
    std::string cwd;
};

enum class QuitOutcome {
    Asked,       // the running instance acknowledged the request and ends
    NoInstance,  // nothing runs
    Failed,      // an instance may run but did not take the request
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

    // Asks the running instance, if any, to end as Quit does; never becomes the instance.
    static QuitOutcome request_quit(std::string_view identifier);

    // Accepts hand-overs until `stop`; blocks the calling thread. Each hand-over is acknowledged
    // at once; `on_launch` then gets the requests in order on a thread of the guard's, so a slow
    // `on_launch` never keeps a later launch waiting. A quit request is acknowledged, then
    // `on_quit` is called on the listener's thread. Requests from other users are refused.
    void serve(const std::function<void(LaunchRequest)>& on_launch, const std::function<void()>& on_quit = {});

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

// "$XDG_RUNTIME_DIR/<identifier>.sock", or "instance.sock" in the folder /tmp/<identifier>-<uid>
// when there is no runtime folder. That folder is created readable by the user only; none when it
// cannot be, or when it exists but is not a folder of this user closed to everyone else.
std::optional<std::string> single_instance_socket_path(std::string_view identifier);

}  // namespace velmo
