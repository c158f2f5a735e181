// The update endpoint's URL and how its answers are read.
#include <gtest/gtest.h>

#include "platform/updater/release.h"

namespace velmo {
namespace {

// Dereferenced without a check because "1.0.0" parses; every answer below is compared against this
// version.
const SemVer current = *parse_semver("1.0.0");

TEST(UpdateEndpoint, FillsTheTemplateAlsoWhenPercentEncoded) {
    // The fields are target, arch and current version, in that order, as the expected URLs show.
    EndpointValues values{"linux", "x86_64", "1.0.0"};
    EXPECT_EQ(expand_endpoint("https://s.example/api/desktop/update/{{target}}/{{arch}}/{{current_version}}", values),
              "https://s.example/api/desktop/update/linux/x86_64/1.0.0");
    // Braces encoded as %7B/%7D are replaced in both upper and lower case, for example
    // %7b%7barch%7d%7d becomes x86_64.
    EXPECT_EQ(expand_endpoint("https://s.example/u/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d?v=%7B%7Bcurrent_version%7D%7D", values),
              "https://s.example/u/linux-x86_64?v=1.0.0");
}

// A flat answer: one url and signature at the top level, with VERSION as a placeholder that
// with_version() replaces.
const char* const flat = R"({"version":"VERSION","notes":"n","pub_date":"2026-01-01T00:00:00Z","url":"https://s/p.tar.gz","signature":"c2ln"})";

std::string with_version(std::string version) {
    std::string body = flat;
    // 7 is the length of "VERSION". The placeholder is always present in `flat`, so find() never
    // returns npos here.
    body.replace(body.find("VERSION"), 7, version);
    return body;
}

TEST(UpdateAnswer, NothingNewer) {
    const std::pair<int, std::string> answers[] = {
        {204, ""},
        {200, with_version("1.0.0")},
        {200, with_version("v1.0.0")},
        {200, with_version("0.9.9")},
        {200, with_version("1.0.0-rc.1")},
        {200, R"({"version":"1.0.0"})"},  // no url or signature needed when it is not newer
    };
    // Each answer must read without error but give an empty result: 204 with no body, the same
    // version with or without a "v", an older version, and a prerelease of the current version.
    for (const auto& [status, body] : answers) {
        auto read = parse_release_answer(status, body, current, "linux-x86_64");
        ASSERT_TRUE(read) << body << ": " << read.error().text;
        EXPECT_FALSE(read.value()) << body;
    }
}

TEST(UpdateAnswer, ANewerReleaseFlatOrPerPlatform) {
    // The leading "v" is dropped, so the version is reported as "1.0.1".
    auto flat_release = parse_release_answer(200, with_version("v1.0.1"), current, "linux-x86_64");
    ASSERT_TRUE(flat_release && flat_release.value());
    EXPECT_EQ(flat_release.value()->version, "1.0.1");
    EXPECT_EQ(flat_release.value()->download_url, "https://s/p.tar.gz");
    EXPECT_EQ(flat_release.value()->signature, "c2ln");
    EXPECT_EQ(flat_release.value()->notes, "n");

    const char* platforms = R"({"version":"2.0.0-rc.1","platforms":{
        "darwin-x86_64":{"url":"https://s/mac.tar.gz","signature":"bWFj"},
        "linux-x86_64":{"url":"https://s/linux.tar.gz","signature":"bGludXg="}}})";
    // Status 201 also counts as success. The "platforms" map is looked up by the target key
    // "linux-x86_64", and 2.0.0-rc.1 is newer than 1.0.0.
    auto per_platform = parse_release_answer(201, platforms, current, "linux-x86_64");
    ASSERT_TRUE(per_platform && per_platform.value());
    EXPECT_EQ(per_platform.value()->version, "2.0.0-rc.1");
    EXPECT_EQ(per_platform.value()->download_url, "https://s/linux.tar.gz");
    EXPECT_EQ(per_platform.value()->signature, "bGludXg=");
}

TEST(UpdateAnswer, Errors) {
    const std::tuple<int, std::string, std::string> answers[] = {
        {500, "oops", "the update endpoint answered with status: 500"},
        {404, "", "the update endpoint answered with status: 404"},
        {200, "<html>", "the update endpoint's answer is not a release description"},
        {200, R"(["1.2.0"])", "the update endpoint's answer is not a release description"},
        {200, R"({"url":"https://s/p"})", "the release description has no version"},
        {200, with_version("garbage"), "the release's version is not a semantic version: garbage"},
        {200, R"({"version":"1.2.0","signature":"c2ln"})", "the release description has no url"},
        {200, R"({"version":"1.2.0","url":"https://s/p"})", "the release description has no signature"},
        {200, R"({"version":"1.2.0","platforms":{"darwin-x86_64":{"url":"u","signature":"s"}}})",
         "the release offers nothing for linux-x86_64"},
    };
    // Each answer must fail with exactly this text. A body with a version but neither url nor
    // signature reports the missing url first.
    for (const auto& [status, body, text] : answers) {
        auto read = parse_release_answer(status, body, current, "linux-x86_64");
        ASSERT_FALSE(read) << body;
        EXPECT_EQ(read.error().text, text);
    }
}

}  // namespace
}  // namespace velmo
