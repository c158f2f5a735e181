#pragma once
// Failures as values: every platform operation and command body returns a Result instead of throwing.
#include <string>
#include <utility>
#include <variant>

namespace velmo {

struct Error {
    std::string text;
};

// The display text of a platform error, as it is written in log lines and sent to the front end.
inline const std::string& error_text(const Error& error) { return error.text; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_value); }
    const T& value() const { return std::get<0>(m_value); }
    const Error& error() const { return std::get<1>(m_value); }

private:
    std::variant<T, Error> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

}  // namespace velmo
