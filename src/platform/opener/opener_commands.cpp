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
    return scheme && std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

void register_opener_commands(PlatformCommands& commands, OpenFn open, TaskSpawner spawn) {
    commands.add("opener|open_url", [open, spawn](CommandCall& call, const PlatformCallContext&) {
        std::string url;
        if (call.args && call.args->is_object())
            if (auto it = call.args->find("url"); it != call.args->end() && it->is_string()) url = it->get<std::string>();
        if (!is_openable_url(url)) return reply_to_call(call, make_error(call.name + ": cannot open " + url));
        // The open command may take a while to hand over; never on the main thread.
        spawn([open, call, url]() mutable {
            auto opened = open(url);
            if (!opened) return reply_to_call(call, make_error("cannot open " + url + ": " + opened.error().text));
            if (!opened.value()) return reply_to_call(call, make_error("the system could not open " + url));
            reply_to_call(call, Json(nullptr));
        });
    });
}

std::string_view opener_page_script() { return link_click_script; }

}  // namespace velmo
