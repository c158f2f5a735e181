#pragma once
// Small helpers for native tests: calling a command and catching its reply, a temporary folder,
// and environment variables set for one test.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/command_call.h"

namespace velmo::fakes {

// A call as the bridge builds it, with a sink that keeps the reply message {id, ok, value|error}.
struct CapturedCall {
    CommandCall call;
    std::shared_ptr<std::promise<Json>> promise;
    std::shared_future<Json> reply;

    // The reply if it has arrived within `timeout`.
    std::optional<Json> reply_within(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) const {
        if (reply.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return reply.get();
    }
};

// `args` absent stands for a raw payload.
inline CapturedCall make_call(std::string name, std::optional<Json> args = Json::object()) {
    auto promise = std::make_shared<std::promise<Json>>();
    std::shared_future<Json> reply = promise->get_future().share();
    ReplyChannel channel(Json(1), [promise](const Json& message) { promise->set_value(message); });
    CommandCall call{std::move(name), std::move(args), {}, {"convert-panel", "velmo://localhost/index.html", true},
                     channel};
    return {std::move(call), promise, reply};
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmo-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

inline std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Sets (or with nothing, unsets) one environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
        if (const char* old = ::getenv(m_name.c_str())) m_old = old;
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace velmo::fakes
