/*
 * Turns front-end store commands into calls on a shared StoreCollection. Argument helpers check
 * types and build StoreOptions. on_store runs an operation and replies on the calling thread;
 * on_store_later passes the reply to a save or reload that finishes on the writer thread.
 * make_store_collection has automatic saves, explicit saves and reloads all run on one
 * SerialWorker, so file access for every store follows one order.
 */
#include "platform/store/store_commands.h"

#include "platform/serial_worker.h"
#include "platform/store/store_limits.h"
#include "platform/timer_thread.h"

namespace velmo {

namespace {

// Used when autoSave is true.
constexpr std::chrono::milliseconds default_auto_save{100};
constexpr std::int64_t max_auto_save_ms = 3'600'000;  // an hour

Result<const Json*> arg(const CommandCall& call, const char* key) {
    // Arguments that are not an object fail every lookup with this error; the result points into
    // call.args.
    if (!call.args || !call.args->is_object()) return make_error(call.name + ": arguments must be an object");
    auto it = call.args->find(key);
    if (it == call.args->end()) return make_error(call.name + ": missing `" + std::string(key) + "`");
    return &*it;
}

Result<std::string> text_arg(const CommandCall& call, const char* key) {
    auto value = arg(call, key);
    if (!value) return value.error();
    if (!value.value()->is_string()) return make_error(call.name + ": `" + std::string(key) + "` must be a text");
    return value.value()->get<std::string>();
}

// A whole, non-negative number; none for fractions, negative numbers and anything else.
std::optional<std::int64_t> whole_milliseconds(const Json& value) {
    // 5 gives 5; -1 and 2.5 give none (a float is not an integer here); an unsigned value above
    // INT64_MAX gives none.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        return n <= std::uint64_t(INT64_MAX) ? std::optional<std::int64_t>(std::int64_t(n)) : std::nullopt;
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::int64_t>();
    return std::nullopt;
}

Result<StoreOptions> options_arg(const CommandCall& call) {
    StoreOptions options;
    auto given = arg(call, "options");
    // Missing or null options mean empty defaults and no automatic saving.
    if (!given || given.value()->is_null()) return options;
    const Json& o = *given.value();
    if (!o.is_object()) return make_error(call.name + ": `options` must be an object");
    // Null defaults count as absent; given defaults face the same bounds that set puts on a value.
    if (auto defaults = o.find("defaults"); defaults != o.end() && !defaults->is_null()) {
        if (!defaults->is_object()) return make_error(call.name + ": `defaults` must be an object");
        if (auto storable = check_storable(*defaults); !storable)
            return make_error(call.name + ": `defaults`: " + storable.error().text);
        options.defaults = *defaults;
    }
    if (auto save = o.find("autoSave"); save != o.end() && !save->is_null()) {
        // false turns saving off, true gives 100 ms, and a number from 0 to 3600000 is taken as
        // given; 0 saves as soon as the writer gets the timer's task.
        if (save->is_boolean()) {
            if (save->get<bool>()) options.auto_save = default_auto_save;
        } else if (auto ms = whole_milliseconds(*save); ms && *ms <= max_auto_save_ms) {
            options.auto_save = std::chrono::milliseconds(*ms);
        } else {
            return make_error(call.name + ": `autoSave` must be a boolean or a whole number of milliseconds from 0 to " +
                              std::to_string(max_auto_save_ms));
        }
    }
    return options;
}

using StoreOp = std::function<Result<Json>(JsonStore& store, const CommandCall& call)>;

Result<std::shared_ptr<JsonStore>> store_of(const StoreCollection& stores, const CommandCall& call) {
    auto rid = arg(call, "rid");
    if (!rid) return rid.error();
    // The rid must be an unsigned JSON integer, so a negative number, a fraction or a text is
    // refused.
    if (!rid.value()->is_number_unsigned()) return make_error(call.name + ": invalid `rid`");
    auto store = stores.get(rid.value()->get<std::uint64_t>());
    if (!store) return make_error(call.name + ": no store with this rid");
    return store;
}

PlatformCommandFn on_store(std::shared_ptr<StoreCollection> stores, StoreOp op) {
    return [stores, op](CommandCall& call, const PlatformCallContext&) {
        auto store = store_of(*stores, call);
        if (!store) return reply_to_call(call, store.error());
        // The operation runs and the reply is sent on the calling thread.
        reply_to_call(call, op(*store.value(), call));
    };
}

// An operation that replies once it is done, from another thread.
PlatformCommandFn on_store_later(std::shared_ptr<StoreCollection> stores, void (JsonStore::*op)(StoreDone)) {
    return [stores, op](CommandCall& call, const PlatformCallContext&) {
        auto store = store_of(*stores, call);
        if (!store) return reply_to_call(call, store.error());
        ((*store.value()).*op)([call](Result<void> done) mutable {
            reply_to_call(call, done ? Result<Json>(Json(nullptr)) : Result<Json>(done.error()));
        });
    };
}

StoreOp with_key(std::function<Result<Json>(JsonStore&, const std::string&, const CommandCall&)> op) {
    return [op](JsonStore& store, const CommandCall& call) -> Result<Json> {
        auto key = text_arg(call, "key");
        if (!key) return key.error();
        return op(store, key.value(), call);
    };
}

}  // namespace

std::shared_ptr<StoreCollection> make_store_collection(std::string folder) {
    // A timer task does not save on the timer thread; it is posted to the same writer as explicit
    // saves and reloads, so automatic saves take their turn in that order.
    auto timers = std::make_shared<TimerThread>();
    auto writer = std::make_shared<SerialWorker>("store-save");
    DelayedTask later = [timers, writer](std::chrono::milliseconds delay, std::function<void()> task) {
        timers->after(delay, [writer, task = std::move(task)] { writer->post(task); });
    };
    SerialTask serial = [writer](std::function<void()> task) { writer->post(std::move(task)); };
    return std::make_shared<StoreCollection>(std::move(folder), std::move(later), std::move(serial));
}

void register_store_commands(PlatformCommands& commands, std::shared_ptr<StoreCollection> stores) {
    commands.add("store|load", [stores](CommandCall& call, const PlatformCallContext&) {
        auto path = text_arg(call, "path");
        if (!path) return reply_to_call(call, path.error());
        auto options = options_arg(call);
        if (!options) return reply_to_call(call, options.error());
        // Loading a name that is already open returns its id and ignores these options.
        auto id = stores->load(path.value(), std::move(options.value()));
        if (!id) return reply_to_call(call, id.error());
        reply_to_call(call, Json(id.value()));
    });
    commands.add("store|get_store", [stores](CommandCall& call, const PlatformCallContext&) {
        auto path = text_arg(call, "path");
        if (!path) return reply_to_call(call, path.error());
        // Only looks up; a store that is not open gives null, and nothing is loaded.
        auto id = stores->find(path.value());
        reply_to_call(call, id ? Json(*id) : Json(nullptr));
    });

    commands.add("store|get", on_store(stores, with_key([](JsonStore& s, const std::string& key, const CommandCall&) -> Result<Json> {
        auto value = s.get(key);
        // `exists` tells a stored null apart from a missing key.
        return Json{{"exists", value.has_value()}, {"value", value ? *value : Json(nullptr)}};
    })));
    commands.add("store|set", on_store(stores, with_key([](JsonStore& s, const std::string& key, const CommandCall& call) -> Result<Json> {
        auto value = arg(call, "value");
        if (!value) return value.error();
        // The store's error is prefixed with the command name.
        if (auto stored = s.set(key, *value.value()); !stored) return make_error(call.name + ": " + stored.error().text);
        return Json(nullptr);
    })));
    commands.add("store|has", on_store(stores, with_key([](JsonStore& s, const std::string& key, const CommandCall&) -> Result<Json> {
        return Json(s.has(key));
    })));
    commands.add("store|delete", on_store(stores, with_key([](JsonStore& s, const std::string& key, const CommandCall&) -> Result<Json> {
        return Json(s.remove(key));
    })));

    // File work leaves the calling (main) thread: the reply comes from the stores' serial thread.
    commands.add("store|save", on_store_later(stores, &JsonStore::save_later));
    commands.add("store|reload", on_store_later(stores, &JsonStore::reload_later));
    // Clear and reset change memory only; the file changes through an automatic save or
    // store|save.
    commands.add("store|clear", on_store(stores, [](JsonStore& s, const CommandCall&) -> Result<Json> {
        s.clear();
        return Json(nullptr);
    }));
    commands.add("store|reset", on_store(stores, [](JsonStore& s, const CommandCall&) -> Result<Json> {
        s.reset();
        return Json(nullptr);
    }));

    commands.add("store|keys", on_store(stores, [](JsonStore& s, const CommandCall&) -> Result<Json> {
        Json keys = Json::array();
        // Each of keys, values and entries takes one copy of the whole object, so its answer
        // matches a single moment even while other threads write.
        const Json all = s.values();
        for (auto& [key, value] : all.items()) keys.push_back(key);
        return keys;
    }));
    commands.add("store|values", on_store(stores, [](JsonStore& s, const CommandCall&) -> Result<Json> {
        Json values = Json::array();
        const Json all = s.values();
        for (auto& [key, value] : all.items()) values.push_back(value);
        return values;
    }));
    commands.add("store|entries", on_store(stores, [](JsonStore& s, const CommandCall&) -> Result<Json> {
        Json entries = Json::array();
        const Json all = s.values();
        for (auto& [key, value] : all.items()) entries.push_back({key, value});
        return entries;
    }));
    commands.add("store|length", on_store(stores, [](JsonStore& s, const CommandCall&) -> Result<Json> {
        // Counts the top-level keys of one copy of the values.
        return Json(s.values().size());
    }));
}

}  // namespace velmo
