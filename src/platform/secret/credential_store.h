#pragma once
// The system credential store (Secret Service, through libsecret), holding the front end's two
// session tokens. Calls block until the service answers, at most `timeout`; call them off the main
// thread. Secrets never appear in an error text.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

class CredentialStore {
public:
    // `application` keys the items ("com.velmo.desktop"), so that other programs' items are never
    // read or touched.
    explicit CredentialStore(std::string application, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Opens the connection and the session with the service ahead of the first call, which then
    // costs one round trip; failures are left for that call to report.
    void connect() const;

    Result<std::optional<std::string>> read(std::string_view item) const;
    Result<void> write(std::string_view item, std::string_view secret) const;
    Result<void> remove(std::string_view item) const;

private:
    std::string m_application;
    std::chrono::milliseconds m_timeout;
};

// The items the front end may use: "access_token" and "refresh_token".
bool is_session_item(std::string_view item);

}  // namespace velmo
