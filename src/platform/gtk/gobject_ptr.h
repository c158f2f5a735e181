/*
 * A smart pointer for one GObject reference, and null is allowed throughout. Copying adds a
 * reference, moving transfers it without touching the count, and destruction drops it.
 */
#pragma once
// Owns one GObject reference.
#include <glib-object.h>

#include <utility>

namespace velmo::gtk {

template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns.
    explicit GObjectPtr(T* object) : m_object(object) {}
    GObjectPtr(const GObjectPtr& other) : m_object(other.m_object) {
        if (m_object) g_object_ref(m_object);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    // Takes its argument by value, so copy and move assignment share the one swap. The old
    // reference is released when the temporary is destroyed.
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr() {
        if (m_object) g_object_unref(m_object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace velmo::gtk
