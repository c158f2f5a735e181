#pragma once
// A map from a C++ type to one shared instance of it. The shell keys managed state and platform
// services by type, so each type is registered exactly once.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace velmo {

class TypeRegistry {
public:
    // Returns false when an instance of T is already registered (the first one stays).
    template <class T>
    bool put(std::shared_ptr<T> value) {
        std::lock_guard lock(m_mutex);
        return m_items.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered instance, or null. Safe from any thread.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(std::type_index(typeid(T)));
        return it == m_items.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_items;
};

}  // namespace velmo
