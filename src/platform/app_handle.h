#pragma once
// The cloneable handle to the running application: windows, managed state, platform services,
// events and tasks. Copies share everything; safe to use from any thread.
#include <memory>
#include <string_view>

#include "platform/json.h"
#include "platform/shell.h"
#include "platform/tasks.h"
#include "platform/type_registry.h"

namespace velmo {

class ApplicationHandle {
public:
    // `network_tasks`: the lane of long network work; without one it shares `tasks`.
    ApplicationHandle(std::shared_ptr<Shell> shell, std::shared_ptr<TypeRegistry> registry,
                      std::shared_ptr<TaskPool> tasks, std::shared_ptr<TaskPool> network_tasks = nullptr)
        : m_shell(std::move(shell)),
          m_registry(std::move(registry)),
          m_tasks(tasks),
          m_network_tasks(network_tasks ? std::move(network_tasks) : std::move(tasks)) {}

    Shell& shell() const { return *m_shell; }

    WindowRef find_window(std::string_view label) const { return m_shell->find_window(label); }
    Result<WindowRef> create_window(const WindowSpec& spec) const { return m_shell->create_window(spec); }
    void emit_to_all(std::string_view event, const Json& payload) const { m_shell->emit_to_all(event, payload); }
    // Short work: replies that a page waits for (the credential store, a store's load).
    void spawn_task(std::function<void()> task) const { m_tasks->spawn(std::move(task)); }
    // Long network work (update checks, downloads, installs) on a lane of its own, so that a stalled
    // server never holds the workers that short work waits for.
    void spawn_network_task(std::function<void()> task) const { m_network_tasks->spawn(std::move(task)); }

    // Managed state and platform services, keyed by type; null when not registered.
    template <class T>
    std::shared_ptr<T> managed_state() const {
        return m_registry->get<T>();
    }
    TypeRegistry& registry() const { return *m_registry; }

private:
    std::shared_ptr<Shell> m_shell;
    std::shared_ptr<TypeRegistry> m_registry;
    std::shared_ptr<TaskPool> m_tasks;
    std::shared_ptr<TaskPool> m_network_tasks;
};

}  // namespace velmo
