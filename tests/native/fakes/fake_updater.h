/*
 * Fakes the updater service and the updater it prepares in one object, so prepare hands back this
 * same object. Each step records a line, fails with its error text if one is set, and otherwise
 * returns the set release or package. The restarter only counts restart requests.
 */
#pragma once
// A scripted self-updater and restarter: each step answers what the test set, and every call
// lands in a list the test reads.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/restart.h"
#include "platform/updater.h"

namespace velmo::fakes {

class FakeUpdater final : public Updater, public UpdaterService {
public:
    // The answers; an error text makes that step fail.
    std::optional<std::string> prepare_error, check_error, download_error, verify_error, install_error;
    std::optional<AvailableRelease> release;
    std::string package = "package bytes";
    // Runs at the start of every check (a server that takes its time).
    std::function<void()> before_check;

    // Returns an aliasing shared_ptr that shares ownership with the weak self-reference. Without
    // keep_self, lock() is empty and the returned pointer points at this but owns nothing.
    Result<std::shared_ptr<Updater>> prepare() override {
        record("prepare");
        if (prepare_error) return make_error(*prepare_error);
        return std::shared_ptr<Updater>(m_self.lock(), this);
    }
    // before_check runs after recording and before the error test, so a slow check is already
    // listed. With no release set, the result is an empty optional.
    Result<std::optional<AvailableRelease>> check_for_release() override {
        record("check");
        if (before_check) before_check();
        if (check_error) return make_error(*check_error);
        return release;
    }
    Result<std::string> download(const AvailableRelease& offered) override {
        // Lines read "download <url>", "verify <signature> <bytes>" and "install <signature>
        // <bytes>", with the bytes written out in full.
        record("download " + offered.download_url);
        if (download_error) return make_error(*download_error);
        return package;
    }
    Result<void> verify(const AvailableRelease& offered, std::string_view bytes) override {
        record("verify " + offered.signature + " " + std::string(bytes));
        if (verify_error) return make_error(*verify_error);
        return {};
    }
    Result<void> install(const AvailableRelease& offered, std::string_view bytes) override {
        record("install " + offered.signature + " " + std::string(bytes));
        if (install_error) return make_error(*install_error);
        return {};
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void keep_self(const std::shared_ptr<FakeUpdater>& self) { m_self = self; }

private:
    // The mutex lets calls() be read from another thread while steps record.
    void record(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::weak_ptr<FakeUpdater> m_self;
};

// Use this rather than make_shared alone, so that prepare can share ownership of the fake.
inline std::shared_ptr<FakeUpdater> make_fake_updater() {
    auto updater = std::make_shared<FakeUpdater>();
    updater->keep_self(updater);
    return updater;
}

class FakeRestarter final : public AppRestarter {
public:
    void request_restart() override { ++restarts; }
    int restarts = 0;
};

}  // namespace velmo::fakes
