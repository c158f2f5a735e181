#pragma once
// One value behind its own mutex. Locks are held only for one copy or one overwrite, never across
// I/O, so readers take a copy with `lock_state` and writers replace the value with `store`.
#include <mutex>
#include <utility>

namespace velmo {

template <class T>
class ManagedState {
public:
    explicit ManagedState(T initial) : m_value(std::move(initial)) {}

    // A copy of the current value.
    T lock_state() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void store(T value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Runs `fn` on the value under the lock; `fn` must not block or take another state's lock.
    template <class Fn>
    auto with_lock(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

}  // namespace velmo
