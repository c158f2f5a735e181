/*
 * Checks that the first process to acquire a guard for an identifier becomes the instance, owning
 * a Unix socket in the runtime folder, and that later acquirers hand their arguments and working
 * directory to it and return at once. The instance's serve blocks, so each test runs it on its own
 * thread and ends it with stop or release before joining; callbacks run on that thread, and tests
 * that wait for deliveries share them under a mutex. The fixture points XDG_RUNTIME_DIR at a fresh
 * temporary folder, while the second fixture unsets it to reach the /tmp fallback and its
 * refusals. Stale sockets, quit requests, listeners of another user and the stack size given by
 * run_on_thread_and_join are covered as well.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/posix/single_instance.h"
#include "platform/tasks.h"

namespace velmo {
namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills the X's in place, so the pattern must be a writable array; overwriting
        // XDG_RUNTIME_DIR sends the socket into this folder.
        char pattern[] = "/tmp/velmo-guard-XXXXXX";
        m_dir = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string m_dir;
};

TEST_F(SingleInstance, SecondLaunchHandsOverArgumentsAndWorkingDirectory) {
    std::unique_ptr<SingleInstanceGuard> first;
    ASSERT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {{"velmo-desktop"}, "/"}, first), GuardOutcome::Primary);
    // The socket is named after the identifier inside the runtime folder.
    EXPECT_EQ(first->socket_path(), m_dir + "/com.velmo.test.sock");
    struct stat info;
    ASSERT_EQ(::stat(first->socket_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<LaunchRequest> received;
    // serve blocks until stopped, so it runs on its own thread; the callback appends under the
    // mutex and wakes the waiting test.
    std::thread listener([&] {
        first->serve([&](LaunchRequest request) {
            std::lock_guard lock(mutex);
            received.push_back(std::move(request));
            arrived.notify_all();
        });
    });

    const LaunchRequest second{{"velmo-desktop", "--flag", "a path with spaces", "https://x.example/?q=1"}, "/home/u/dir"};
    // Bytes that are not UTF-8 (a Latin-1 file name, a folder named so) still hand over.
    const LaunchRequest latin1{{"velmo-desktop", "r\xe9sum\xe9.docx"}, "/home/u/caf\xe9"};
    // Sending the same request twice checks that each launch is delivered, not merged.
    const std::vector<LaunchRequest> launches{second, second, latin1};
    for (const auto& launch : launches) {
        std::unique_ptr<SingleInstanceGuard> none;
        EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", launch, none), GuardOutcome::HandedOver);
        // A handed-over launch gets no guard.
        EXPECT_EQ(none, nullptr);
    }
    {
        std::unique_lock lock(mutex);
        // Deliveries happen on the listener thread, so the test waits up to two seconds for all
        // three.
        EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(2), [&] { return received.size() == launches.size(); }));
    }
    // stop makes serve return; without it the join below would never end.
    first->stop();
    listener.join();
    ASSERT_EQ(received.size(), launches.size());
    EXPECT_EQ(received[0].args, second.args);
    EXPECT_EQ(received[0].cwd, second.cwd);
    // Each byte that is not valid UTF-8 arrives as U+FFFD, so 0xE9 in both the argument and the
    // folder is replaced.
    EXPECT_EQ(received[2].args, (std::vector<std::string>{"velmo-desktop", "r\uFFFDsum\uFFFD.docx"}));
    EXPECT_EQ(received[2].cwd, "/home/u/caf\uFFFD");
}

TEST_F(SingleInstance, QuitRequestReachesTheRunningInstanceAndIsNoLaunch) {
    // Nothing runs: nothing to end, and the asking process does not become the instance.
    EXPECT_EQ(SingleInstanceGuard::request_quit("com.velmo.test"), QuitOutcome::NoInstance);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/com.velmo.test.sock"));

    std::unique_ptr<SingleInstanceGuard> instance;
    ASSERT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, instance), GuardOutcome::Primary);
    std::vector<std::string> seen;
    std::thread listener([&] {
        // The second callback handles quit requests; it calls stop so serve returns and the join
        // can finish.
        instance->serve([&](LaunchRequest request) { seen.push_back("launch " + request.args.at(0)); },
                        [&] {
                            seen.push_back("quit");
                            instance->stop();
                        });
    });
    EXPECT_EQ(SingleInstanceGuard::request_quit("com.velmo.test"), QuitOutcome::Asked);
    listener.join();
    // Only the quit callback ran, so the quit request was not delivered as a launch.
    EXPECT_EQ(seen, std::vector<std::string>{"quit"});
}

TEST_F(SingleInstance, StaleSocketOfAGoneInstanceIsReplaced) {
    // A crashed instance leaves its socket file behind; connecting to it is refused.
    const std::string path = single_instance_socket_path("com.velmo.test").value();
    // Binding without listen leaves a socket file that refuses connections once closed, as a
    // crashed instance's would.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    std::unique_ptr<SingleInstanceGuard> guard;
    // Acquire must take over the stale path instead of reporting a handover.
    EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, guard), GuardOutcome::Primary);
    ASSERT_NE(guard, nullptr);
}

TEST_F(SingleInstance, ReleaseEndsServingAndTheNextLaunchBecomesTheInstance) {
    // A restart after an update: the old instance lets go before the new one starts.
    std::unique_ptr<SingleInstanceGuard> old_instance;
    ASSERT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, old_instance), GuardOutcome::Primary);
    std::thread listener([&] { old_instance->serve([](LaunchRequest) {}); });
    // release ends serve and removes the socket file, while the guard object can still report its
    // path.
    old_instance->release();
    listener.join();
    EXPECT_FALSE(std::filesystem::exists(old_instance->socket_path()));

    std::unique_ptr<SingleInstanceGuard> new_instance;
    EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {{"velmo-desktop"}, "/"}, new_instance), GuardOutcome::Primary);
    ASSERT_NE(new_instance, nullptr);
    std::unique_ptr<SingleInstanceGuard> third;
    // This instance stops itself on its first request, so serving joins once the third launch is
    // handed over.
    std::thread serving([&] { new_instance->serve([&](LaunchRequest) { new_instance->stop(); }); });
    EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, third), GuardOutcome::HandedOver);
    serving.join();
}

TEST_F(SingleInstance, LaterLaunchesAreAcknowledgedWhileTheProgramIsBusyWithOne) {
    std::unique_ptr<SingleInstanceGuard> first;
    ASSERT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {{"velmo-desktop"}, "/"}, first), GuardOutcome::Primary);
    // The program takes its time with the first request, as a busy main thread does.
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = true;
    std::vector<std::string> received;
    std::thread listener([&] {
        first->serve([&](LaunchRequest request) {
            std::unique_lock lock(mutex);
            // Each delivery waits here until busy is cleared, keeping the program busy with its
            // first request.
            changed.wait(lock, [&] { return !busy; });
            received.push_back(request.args.at(1));
            changed.notify_all();
        });
    });
    // Each acquire must still return HandedOver while the callback is blocked, so the
    // acknowledgement does not wait for the program.
    for (const char* launch : {"one", "two", "three"}) {
        std::unique_ptr<SingleInstanceGuard> none;
        EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {{"velmo-desktop", launch}, "/"}, none),
                  GuardOutcome::HandedOver)
            << launch;
    }
    {
        std::unique_lock lock(mutex);
        busy = false;
        changed.notify_all();
        // Clearing busy releases the callbacks; this wait unlocks the mutex so they can run, then
        // sees all three.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() == 3; }));
    }
    first->stop();
    listener.join();
    // Launches arrive in the order they were made.
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three"}));
}

// Without a runtime folder, the socket lives in /tmp/<identifier>-<uid>, a name anyone can take.
class FallbackSocketFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the runtime variable the guard falls back to /tmp; the pid in the identifier
        // keeps parallel test processes apart, and leftovers are removed first.
        unsetenv("XDG_RUNTIME_DIR");
        identifier = "com.velmo.test-" + std::to_string(::getpid());
        folder = "/tmp/" + identifier + "-" + std::to_string(::getuid());
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    GuardOutcome acquire(std::unique_ptr<SingleInstanceGuard>& guard) {
        return SingleInstanceGuard::acquire(identifier, {{"velmo-desktop"}, "/"}, guard);
    }
    std::string identifier, folder;
};

TEST_F(FallbackSocketFolder, IsCreatedPrivate) {
    std::unique_ptr<SingleInstanceGuard> guard;
    ASSERT_EQ(acquire(guard), GuardOutcome::Primary);
    EXPECT_EQ(guard->socket_path(), folder + "/instance.sock");
    struct stat info;
    // lstat reports the folder itself, so a link would not pass as a 0700 folder.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(FallbackSocketFolder, IsRefusedWhenOthersCanEnterItOrItIsALink) {
    const std::string elsewhere = folder + "-target";
    // Four folders a guard must not use: writable by all, readable by the group, a link to another
    // folder, and a plain file.
    const std::vector<std::function<void()>> takeovers = {
        [&] {
            ::mkdir(folder.c_str(), 0700);
            ::chmod(folder.c_str(), 0777);
        },
        [&] {
            ::mkdir(folder.c_str(), 0700);
            ::chmod(folder.c_str(), 0750);
        },
        [&] {
            ::mkdir(elsewhere.c_str(), 0700);
            ::symlink(elsewhere.c_str(), folder.c_str());
        },
        [&] { std::ofstream(folder) << "not a folder"; },
    };
    for (size_t i = 0; i < takeovers.size(); ++i) {
        // Each case starts from nothing, so one takeover never leaves state for the next.
        std::filesystem::remove_all(folder);
        takeovers[i]();
        std::unique_ptr<SingleInstanceGuard> guard;
        EXPECT_EQ(acquire(guard), GuardOutcome::Unguarded) << "case " << i;
        // No socket may appear through the link.
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/instance.sock")) << "case " << i;
    }
    std::filesystem::remove_all(elsewhere);
}

TEST_F(FallbackSocketFolder, IsRefusedWhenAnotherUserOwnsIt) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Handing the folder to another uid needs root; mode 0700 alone must not be enough to accept
    // it.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    std::unique_ptr<SingleInstanceGuard> guard;
    EXPECT_EQ(acquire(guard), GuardOutcome::Unguarded);
}

TEST_F(SingleInstance, ArgumentsGoOnlyToAListenerOfThisUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const std::string path = single_instance_socket_path("com.velmo.test").value();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child binds as root, then drops to another uid before listening.
    pid_t child = ::fork();
    if (child == 0) {
        // Bound here, listening as another user: the peer's credentials are those of listen().
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0 || ::listen(fd, 8) != 0)
            _exit(1);
        (void)::write(ready[1], "r", 1);
        // The pipe byte tells the parent that listening has begun; the loop then reads one line
        // per client and answers ok like a working instance.
        for (;;) {
            int client = ::accept(fd, nullptr, nullptr);
            // A failed accept ends the child.
            if (client < 0) _exit(0);
            // Takes whatever is handed to it.
            char c = 0;
            while (::read(client, &c, 1) == 1 && c != '\n') {
            }
            (void)::write(client, "ok\n", 3);
            ::close(client);
        }
    }
    char byte;
    // Waits for the child to listen before acquiring.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::unique_ptr<SingleInstanceGuard> guard;
    // The listener answers like an instance, yet acquire must not report a handover to a socket of
    // another user.
    EXPECT_NE(SingleInstanceGuard::acquire("com.velmo.test", {{"velmo-desktop", "secret"}, "/"}, guard),
              GuardOutcome::HandedOver);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(ContextThread, RunsOnAnEightMebibyteStackAndIsJoined) {
    size_t stack = 0;
    bool ran = false;
    // Asks for a thread with an 8 MiB stack and runs the lambda on it before returning.
    auto result = run_on_thread_and_join(8 * 1024 * 1024, [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        ran = true;
    });
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(ran);
    // At least, since the system may round a stack size up.
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace velmo
