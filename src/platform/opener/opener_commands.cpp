/*
 * Checks addresses against four schemes and hands them to the system's open command on a spawned
 * task. Both the open_url command, which replies when the command ends, and clicked links, whose
 * outcome is dropped, go through this path.
 */
#include "platform/opener/opener_commands.h"

#include <algorithm>

#include "link_click_script.h"

namespace velmo {

bool is_openable_url(std::string_view url) {
    auto lower_prefix = [&](std::string_view prefix) {
        return url.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char p, char c) {
                   return p == std::tolower(static_cast<unsigned char>(c));
               });
    };
    bool scheme = lower_prefix("http://") || lower_prefix("https://") || lower_prefix("mailto:") || lower_prefix("tel:");
    // Bytes up to and including space, plus DEL, are refused; bytes from 0x80 up pass.
    return scheme && std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

namespace {

// The open command may take a while to hand over; never on the main thread.
void open_on_own_thread(const OpenFn& open, const TaskSpawner& spawn, std::string url,
                        std::function<void(Result<void>)> done) {
    spawn([open, url = std::move(url), done = std::move(done)] {
        auto opened = open(url);
        // An error means the command could not start; false means it ran and reported failure.
        if (!opened) return done(make_error("cannot open " + url + ": " + opened.error().text));
        if (!opened.value()) return done(make_error("the system could not open " + url));
        done({});
    });
}

}  // namespace

void register_opener_commands(PlatformCommands& commands, OpenFn open, TaskSpawner spawn) {
    commands.add("opener|open_url", [open, spawn](CommandCall& call, const PlatformCallContext&) {
        std::string url;
        // A missing or non-string url leaves the text empty, which the check below refuses.
        if (call.args && call.args->is_object())
            if (auto it = call.args->find("url"); it != call.args->end() && it->is_string()) url = it->get<std::string>();
        if (!is_openable_url(url)) return reply_to_call(call, make_error(call.name + ": cannot open " + url));
        open_on_own_thread(open, spawn, url, [call](Result<void> opened) mutable {
            if (!opened) return reply_to_call(call, opened.error());
            reply_to_call(call, Json(nullptr));
        });
    });
}

LinkOpener make_link_opener(OpenFn open, TaskSpawner spawn) {
    return [open = std::move(open), spawn = std::move(spawn)](const std::string& url) {
        if (is_openable_url(url)) open_on_own_thread(open, spawn, url, [](Result<void>) {});
    };
}

std::string_view link_click_page_script() { return link_click_script; }

}  // namespace velmo
