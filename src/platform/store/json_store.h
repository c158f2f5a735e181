#pragma once
// The JSON store: small key-value files in the program's data folder, written as JSON indented
// by two spaces. A store is read when it is loaded and written only by save, or after a change
// when it was loaded with automatic saving. Saves and reloads asked for by callers run on the
// stores' serial thread, in the order asked; saves asked for while one waits there are written
// once. Every method is safe from any thread; a store's lock is held for a copy or an overwrite
// of its values, never across file I/O.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace velmo {

struct StoreOptions {
    Json defaults = Json::object();
    // Save this long after the last change; none: only an explicit save writes the file.
    std::optional<std::chrono::milliseconds> auto_save;
};

// Runs a task once the delay has passed, without holding a worker of the task pool meanwhile.
using DelayedTask = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
// Runs a task on the stores' serial thread, after those posted before it.
using SerialTask = std::function<void(std::function<void()> task)>;
using StoreDone = std::function<void(Result<void>)>;

class JsonStore : public std::enable_shared_from_this<JsonStore> {
public:
    // Without `serial`, the asynchronous calls below run on the calling thread.
    JsonStore(std::string file, StoreOptions options, DelayedTask later, SerialTask serial = nullptr);

    // Reads the file (missing: the defaults); the file's keys override the defaults.
    Result<void> reload();
    // Writes the values to a temporary file, syncs it and renames it into place, syncing the folder.
    Result<void> save();
    // `save` on the serial thread; `done` runs there once the bytes, with every change made before
    // this call, are on disk. Calls made while a save waits to start share it.
    void save_later(StoreDone done);
    // `reload` on the serial thread, after the saves asked for before it.
    void reload_later(StoreDone done);

    std::optional<Json> get(const std::string& key) const;
    // Refuses a value beyond the bounds of store_limits.h, and one that would make the file too large.
    Result<void> set(const std::string& key, const Json& value);
    bool has(const std::string& key) const;
    bool remove(const std::string& key);
    void clear();
    void reset();  // back to the defaults
    Json values() const;  // the whole object

    const std::string& file() const { return m_file; }

private:
    void changed();
    void schedule_save(std::chrono::milliseconds delay);
    void save_for_waiters();

    const std::string m_file;
    const StoreOptions m_options;
    DelayedTask m_later;
    SerialTask m_serial;
    mutable std::mutex m_mutex;
    Json m_values = Json::object();
    std::chrono::steady_clock::time_point m_last_change;
    bool m_save_pending = false;  // an automatic save is scheduled
    std::vector<StoreDone> m_save_waiters;  // callers of save_later whose save has not started
    bool m_save_queued = false;             // a save for them is on the serial thread
    std::mutex m_save_mutex;         // one writer of the file at a time
};

// The stores of the program, one per file name, addressed by a resource id.
class StoreCollection {
public:
    StoreCollection(std::string folder, DelayedTask later, SerialTask serial = nullptr);

    // Opens the store of `name` ("settings.json"): a plain file name in the folder. A store that is
    // already open is returned as it is; the options of a later load do not change it.
    Result<std::uint64_t> load(const std::string& name, StoreOptions options);
    std::optional<std::uint64_t> find(const std::string& name) const;
    std::shared_ptr<JsonStore> get(std::uint64_t id) const;

    const std::string& folder() const { return m_folder; }

private:
    const std::string m_folder;
    DelayedTask m_later;
    SerialTask m_serial;
    mutable std::mutex m_mutex;
    std::map<std::string, std::uint64_t> m_ids;
    std::map<std::uint64_t, std::shared_ptr<JsonStore>> m_stores;
    std::uint64_t m_next_id = 1;
};

// Creates the folder and its missing parents, readable by the user only.
Result<void> make_private_folder(const std::string& folder);

// A store name is one plain file name ending in ".json", so no store reaches outside the folder
// or any other file in it.
bool valid_store_name(const std::string& name);

}  // namespace velmo
