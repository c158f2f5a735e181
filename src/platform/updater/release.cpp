/*
 * Builds the update endpoint's URL from a template and turns its HTTP answer into an optional
 * release. expand_endpoint substitutes three placeholders. parse_release_answer reads the JSON
 * answer and drops releases not newer than the running version. It then takes the download URL and
 * signature either from the top level or from the entry for the platform key.
 */
#include "platform/updater/release.h"

#include "platform/json.h"

namespace velmo {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value that itself contains a placeholder is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::optional<std::string> string_field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string expand_endpoint(std::string_view url, const EndpointValues& values) {
    std::string out(url);
    const std::pair<std::string_view, const std::string&> names[] = {
        {"target", values.target}, {"arch", values.arch}, {"current_version", values.current_version}};
    for (const auto& [name, value] : names) {
        std::string key(name);
        replace_all(out, "{{" + key + "}}", value);
        replace_all(out, "%7B%7B" + key + "%7D%7D", value);
        replace_all(out, "%7b%7b" + key + "%7d%7d", value);
    }
    return out;
}

Result<std::optional<AvailableRelease>> parse_release_answer(int status, std::string_view body, const SemVer& current,
                                                            std::string_view platform_key) {
    if (status == 204) return std::optional<AvailableRelease>();
    if (status < 200 || status > 299) return make_error("the update endpoint answered with status: " + std::to_string(status));
    // Parsing runs without exceptions: malformed text yields a discarded value, which the object
    // check below rejects.
    Json answer = Json::parse(body, nullptr, false);
    if (!answer.is_object()) return make_error("the update endpoint's answer is not a release description");
    auto version_text = string_field(answer, "version");
    if (!version_text) return make_error("the release description has no version");
    auto version = parse_semver(*version_text);
    if (!version) return make_error("the release's version is not a semantic version: " + *version_text);
    // An equal or older version means no update, not an error.
    if (compare_semver(*version, current) <= 0) return std::optional<AvailableRelease>();

    AvailableRelease release;
    release.version = version->text();
    release.notes = string_field(answer, "notes").value_or("");
    release.pub_date = string_field(answer, "pub_date").value_or("");
    const Json* source = &answer;
    // When "platforms" is present, it must hold an object for the key, such as "linux-x86_64"; the
    // flat fields are then not used as a fallback.
    if (auto platforms = answer.find("platforms"); platforms != answer.end()) {
        auto entry = platforms->is_object() ? platforms->find(platform_key) : platforms->end();
        if (!platforms->is_object() || entry == platforms->end() || !entry->is_object())
            return make_error("the release offers nothing for " + std::string(platform_key));
        source = &*entry;
    }
    auto url = string_field(*source, "url");
    auto signature = string_field(*source, "signature");
    if (!url) return make_error("the release description has no url");
    if (!signature) return make_error("the release description has no signature");
    release.download_url = *url;
    release.signature = *signature;
    return std::optional<AvailableRelease>(std::move(release));
}

}  // namespace velmo
