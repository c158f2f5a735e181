/*
 * Keeps each store's values in memory under a mutex and writes them with a temp-file-and-rename
 * sequence. Changes go through changed(), which arms one delayed automatic save. Explicit saves
 * and reloads go to the serial task, and the waiters that pile up before a save starts share one
 * write. StoreCollection opens each file once, reading it before giving it an id.
 */
#include "platform/store/json_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/store/store_limits.h"

namespace velmo {

// Starting at 1 skips the root slash: for "/a/b" it makes "/a", then "/a/b". A level that already
// exists counts as done, and its mode is left as it is.
Result<void> make_private_folder(const std::string& folder) {
    // Create each missing level, private to the user.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return make_error("cannot create " + part + ": " + std::strerror(errno));
    }
    return {};
}

namespace {

std::string folder_of(const std::string& file) {
    size_t slash = file.rfind('/');
    // A bare file name has no slash and uses the current folder.
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

Result<void> write_file(const std::string& file, const std::string& text) {
    if (auto made = make_private_folder(folder_of(file)); !made) return made;
    // Write beside it and rename, so a crash never leaves half a file.
    const std::string temp = file + ".tmp";
    // O_TRUNC drops a temp left by an earlier failed write; 0600 keeps the file private.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return make_error("cannot write " + file + ": " + std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write is retried, and a short write continues from `written`.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return make_error("cannot write " + file + ": " + std::strerror(error));
        }
        written += size_t(n);
    }
    // The descriptor is closed whatever the sync answers.
    int error = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && error == 0) error = errno;
    // Each step runs only if those before it succeeded. On any failure the temp is removed and the
    // previous file stays as it was.
    if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return make_error("cannot write " + file + ": " + std::strerror(error));
    }
    // The rename is durable once the folder is.
    if (int dir = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        error = ::fsync(dir) != 0 ? errno : 0;
        ::close(dir);
        if (error != 0) return make_error("cannot write " + file + ": " + std::strerror(error));
    }
    return {};
}

}  // namespace

// "settings.json" passes; ".json" fails, being only 5 long; "a/b.json" fails on the slash;
// "..json" fails on its leading dot. Names are at most 128 characters.
bool valid_store_name(const std::string& name) {
    return name.size() > 5 && name.size() <= 128 && name.ends_with(".json") && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

JsonStore::JsonStore(std::string file, StoreOptions options, DelayedTask later, SerialTask serial)
    : m_file(std::move(file)), m_options(std::move(options)), m_later(std::move(later)), m_serial(std::move(serial)) {
    // Defaults that are not an object are ignored.
    m_values = m_options.defaults.is_object() ? m_options.defaults : Json::object();
}

Result<void> JsonStore::reload() {
    // The new values are built outside the lock and swapped in only at the end, so any error
    // leaves the values in memory as they were.
    Json values = m_options.defaults.is_object() ? m_options.defaults : Json::object();
    std::ifstream in(m_file, std::ios::binary);
    if (in) {
        // A file edited by hand is held to the same bounds as what the program writes.
        std::string text(max_store_file + 1, '\0');
        in.read(text.data(), std::streamsize(text.size()));
        if (size_t(in.gcount()) > max_store_file) return make_error("store " + m_file + " is too large");
        text.resize(size_t(in.gcount()));
        // Parsing without exceptions marks a syntax error as discarded.
        Json stored = Json::parse(text, nullptr, false);
        if (stored.is_discarded() || !stored.is_object()) return make_error("store " + m_file + " is not a JSON object");
        if (nesting_depth(stored, max_value_depth + 1) > max_value_depth + 1)
            return make_error("store " + m_file + " nests too deeply");
        // Keys in the file override the defaults; defaults the file lacks stay.
        for (auto& [key, value] : stored.items()) values[key] = std::move(value);
    } else if (errno != ENOENT) {
        return make_error("cannot read " + m_file + ": " + std::strerror(errno));
    }
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
    return {};
}

Result<void> JsonStore::save() {
    // Writers take turns, so two saves never share the ".tmp" file; the copy is made inside this
    // lock, so the save that writes last also has the newer values.
    std::lock_guard writer(m_save_mutex);
    Json copy;
    {
        std::lock_guard lock(m_mutex);
        copy = m_values;
    }
    return write_file(m_file, store_text(copy));
}

void JsonStore::save_later(StoreDone done) {
    // Without a serial task, the save and `done` run on the calling thread.
    if (!m_serial) return done(save());
    bool post;
    {
        std::lock_guard lock(m_mutex);
        m_save_waiters.push_back(std::move(done));
        // Only the first waiter posts; later callers join the batch until save_for_waiters takes
        // it.
        post = !m_save_queued;
        m_save_queued = true;
    }
    if (post) m_serial([self = shared_from_this()] { self->save_for_waiters(); });
}

void JsonStore::save_for_waiters() {
    std::vector<StoreDone> waiters;
    {
        std::lock_guard lock(m_mutex);
        waiters.swap(m_save_waiters);
        // Cleared before writing, so a save_later that arrives during the write posts a new save,
        // which will include its changes.
        m_save_queued = false;
    }
    // The values are copied after every waiter asked, so each one's changes are in what is written.
    const Result<void> saved = save();
    for (auto& done : waiters) done(saved);
}

void JsonStore::reload_later(StoreDone done) {
    if (!m_serial) return done(reload());
    // Posted to the same serial task, so it runs after saves asked for before it.
    m_serial([self = shared_from_this(), done = std::move(done)] { done(self->reload()); });
}

std::optional<Json> JsonStore::get(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return *it;
}

Result<void> JsonStore::set(const std::string& key, const Json& value) {
    // Checked before anything copies it: a copy of a deep value would recurse as deep.
    if (auto storable = check_storable(value); !storable) return storable;
    {
        std::lock_guard lock(m_mutex);
        std::optional<Json> previous;
        if (auto it = m_values.find(key); it != m_values.end()) previous = std::move(*it);
        // Written first and then measured; if the file would be too large, the previous value
        // comes back, or the new key is erased.
        m_values[key] = value;
        if (saved_length(m_values, max_store_file) > max_store_file) {
            if (previous)
                m_values[key] = std::move(*previous);
            else
                m_values.erase(key);
            return make_error("the store would grow beyond " + std::to_string(max_store_file) + " bytes");
        }
    }
    // Called outside the lock because changed() takes the same non-recursive mutex.
    changed();
    return {};
}

bool JsonStore::has(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

bool JsonStore::remove(const std::string& key) {
    bool removed;
    {
        std::lock_guard lock(m_mutex);
        removed = m_values.erase(key) > 0;
    }
    // Removing a missing key returns false and schedules no save.
    if (removed) changed();
    return removed;
}

void JsonStore::clear() {
    {
        std::lock_guard lock(m_mutex);
        // Empties the store completely, unlike reset, which goes back to the defaults.
        m_values = Json::object();
    }
    changed();
}

void JsonStore::reset() {
    {
        std::lock_guard lock(m_mutex);
        m_values = m_options.defaults.is_object() ? m_options.defaults : Json::object();
    }
    changed();
}

Json JsonStore::values() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}

void JsonStore::changed() {
    bool schedule;
    {
        std::lock_guard lock(m_mutex);
        m_last_change = std::chrono::steady_clock::now();
        // Each change moves m_last_change, but a timer is armed only when auto_save and `later`
        // are set and none is pending.
        schedule = m_options.auto_save && m_later && !m_save_pending;
        if (schedule) m_save_pending = true;
    }
    if (schedule) schedule_save(*m_options.auto_save);
}

void JsonStore::schedule_save(std::chrono::milliseconds delay) {
    // One pending save per store: a change while it waits only moves its moment, so a burst of
    // changes is written once, `auto_save` after the last of them. A failed automatic save is
    // retried by the next change.
    m_later(delay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        std::chrono::milliseconds remaining{0};
        {
            std::lock_guard lock(self->m_mutex);
            auto due = self->m_last_change + *self->m_options.auto_save;
            auto now = std::chrono::steady_clock::now();
            if (due > now)
                remaining = std::chrono::ceil<std::chrono::milliseconds>(due - now);
            else
                self->m_save_pending = false;
        }
        if (remaining.count() > 0) return self->schedule_save(remaining);
        (void)self->save();
    });
}

StoreCollection::StoreCollection(std::string folder, DelayedTask later, SerialTask serial)
    : m_folder(std::move(folder)), m_later(std::move(later)), m_serial(std::move(serial)) {}

Result<std::uint64_t> StoreCollection::load(const std::string& name, StoreOptions options) {
    if (!valid_store_name(name)) return make_error("invalid store name " + name);
    // An open store is returned with its old options; the file is not read again.
    if (auto id = find(name)) return *id;
    auto store = std::make_shared<JsonStore>(m_folder + "/" + name, std::move(options), m_later, m_serial);
    // The file is read without the lock; on failure no id is given.
    if (auto read = store->reload(); !read) return read.error();
    std::lock_guard lock(m_mutex);
    // If another thread opened the same name while this one was reading, that store's id wins and
    // this copy is dropped.
    if (auto it = m_ids.find(name); it != m_ids.end()) return it->second;  // loaded meanwhile
    // Ids start at 1 and are never reused.
    std::uint64_t id = m_next_id++;
    m_ids[name] = id;
    m_stores[id] = std::move(store);
    return id;
}

std::optional<std::uint64_t> StoreCollection::find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    auto it = m_ids.find(name);
    if (it == m_ids.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<JsonStore> StoreCollection::get(std::uint64_t id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_stores.find(id);
    // An unknown id gives null.
    return it == m_stores.end() ? nullptr : it->second;
}

}  // namespace velmo
