#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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
    EXPECT_EQ(first->socket_path(), m_dir + "/com.velmo.test.sock");
    struct stat info;
    ASSERT_EQ(::stat(first->socket_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<LaunchRequest> received;
    std::thread listener([&] {
        first->serve([&](LaunchRequest request) {
            std::lock_guard lock(mutex);
            received.push_back(std::move(request));
            arrived.notify_all();
        });
    });

    const LaunchRequest second{{"velmo-desktop", "--flag", "a path with spaces", "https://x.example/?q=1"}, "/home/u/dir"};
    for (int launch = 0; launch < 2; ++launch) {
        std::unique_ptr<SingleInstanceGuard> none;
        EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", second, none), GuardOutcome::HandedOver);
        EXPECT_EQ(none, nullptr);
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(2), [&] { return received.size() == 2; }));
    }
    first->stop();
    listener.join();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].args, second.args);
    EXPECT_EQ(received[0].cwd, second.cwd);
}

TEST_F(SingleInstance, StaleSocketOfAGoneInstanceIsReplaced) {
    // A crashed instance leaves its socket file behind; connecting to it is refused.
    const std::string path = single_instance_socket_path("com.velmo.test");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    std::unique_ptr<SingleInstanceGuard> guard;
    EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, guard), GuardOutcome::Primary);
    ASSERT_NE(guard, nullptr);
}

TEST_F(SingleInstance, ReleaseEndsServingAndTheNextLaunchBecomesTheInstance) {
    // A restart after an update: the old instance lets go before the new one starts.
    std::unique_ptr<SingleInstanceGuard> old_instance;
    ASSERT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, old_instance), GuardOutcome::Primary);
    std::thread listener([&] { old_instance->serve([](LaunchRequest) {}); });
    old_instance->release();
    listener.join();
    EXPECT_FALSE(std::filesystem::exists(old_instance->socket_path()));

    std::unique_ptr<SingleInstanceGuard> new_instance;
    EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {{"velmo-desktop"}, "/"}, new_instance), GuardOutcome::Primary);
    ASSERT_NE(new_instance, nullptr);
    std::unique_ptr<SingleInstanceGuard> third;
    std::thread serving([&] { new_instance->serve([&](LaunchRequest) { new_instance->stop(); }); });
    EXPECT_EQ(SingleInstanceGuard::acquire("com.velmo.test", {}, third), GuardOutcome::HandedOver);
    serving.join();
}

TEST(ContextThread, RunsOnAnEightMebibyteStackAndIsJoined) {
    size_t stack = 0;
    bool ran = false;
    auto result = run_on_thread_and_join(8 * 1024 * 1024, [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        ran = true;
    });
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(ran);
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace velmo
