// The self-updater's own steps without the network: preparing from settings, and a package that
// the tar and minisign tools made being verified and installed over a program file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fakes/test_support.h"
#include "platform/net/base64.h"
#include "platform/updater/self_updater.h"

namespace velmo {
namespace {

using fakes::read_file;
using fakes::TempDir;
using fakes::write_file;

// Appends a redirect so tool output stays off the test log, and fails on any nonzero exit status;
// the ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
// test too.
void run(const std::string& command) { ASSERT_EQ(std::system((command + " > /dev/null 2>&1").c_str()), 0) << command; }

SelfUpdaterSettings settings_with(std::string pubkey_file_text) {
    SelfUpdaterSettings settings;
    // The endpoint only has to pass the HTTPS check; no test here asks it for a release.
    settings.endpoints = {"https://127.0.0.1:1/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"};
    // The key setting carries the whole public key file, comment line included, as base64.
    settings.pubkey = base64_encode(pubkey_file_text);
    settings.current_version = "1.0.0";
    settings.target = "linux";
    settings.arch = "x86_64";
    settings.program_name = "velmo-desktop";
    return settings;
}

const std::string new_program = "#!/bin/sh\necho 'velmo-desktop 1.2.0'\n";

// Has the shape of a minisign public key file: a comment line, then base64 of the two-byte Ed tag,
// an eight-byte key id and 32 key bytes, so preparing accepts it.
const std::string sample_key = "untrusted comment: minisign public key 0\n" +
                               base64_encode("Ed" + std::string(8, 'k') + std::string(32, 'p')) + "\n";

TEST(SelfUpdater, PreparingChecksTheSettingsFirst) {
    // The baseline prepares, so each failure below comes from its one change alone.
    ASSERT_TRUE(make_self_updater(settings_with(sample_key)));
    const std::pair<std::function<void(SelfUpdaterSettings&)>, std::string> cases[] = {
        {[](auto& s) { s.endpoints.clear(); }, "the updater has no endpoint"},
        {[](auto& s) { s.endpoints = {"http://s.example/u"}; }, "the update endpoint is not an HTTPS URL: http://s.example/u"},
        {[](auto& s) { s.pubkey.clear(); }, "the updater has no public key"},
        {[](auto& s) { s.pubkey = "not base64!"; }, "the updater's public key is not base64"},
        {[](auto& s) { s.pubkey = base64_encode("untrusted comment: x\nAAAA\n"); },
         "the public key is not a minisign Ed25519 public key"},
        {[](auto& s) { s.current_version = "1.0"; }, "the program's version is not a semantic version: 1.0"},
    };
    for (const auto& [change, text] : cases) {
        // Fresh settings each round, so changes never pile up.
        SelfUpdaterSettings settings = settings_with(sample_key);
        change(settings);
        auto prepared = make_self_updater(settings);
        ASSERT_FALSE(prepared) << text;
        EXPECT_EQ(prepared.error().text, text);
    }
}

// A package of a new program made by tar and signed by minisign, and an installed program.
struct ToolMadeRelease {
    TempDir dir;
    std::string package;
    AvailableRelease release;
    SelfUpdaterSettings settings;
};

// Keys are made without a password (-W), so no prompt blocks; minisign -S writes the signature
// beside the package as pkg.tar.gz.minisig.
void make_tool_release(ToolMadeRelease& made) {
    const TempDir& dir = made.dir;
    run("minisign -G -W -p " + (dir / "key.pub") + " -s " + (dir / "key.sec"));
    std::filesystem::create_directory(dir / "stage");
    write_file(dir / "stage/velmo-desktop", new_program);
    run("tar -czf " + (dir / "pkg.tar.gz") + " -C " + (dir / "stage") + " velmo-desktop");
    run("minisign -S -s " + (dir / "key.sec") + " -m " + (dir / "pkg.tar.gz"));
    made.package = read_file(dir / "pkg.tar.gz");
    // The release's signature is the whole .minisig file in base64; its URL is never fetched,
    // since the tests pass the package bytes directly.
    made.release = {"1.2.0", "https://s/p.tar.gz", base64_encode(read_file(dir / "pkg.tar.gz.minisig")), "", ""};
    write_file(dir / "installed", "old program");
    made.settings = settings_with(read_file(dir / "key.pub"));
    // Install writes over this file, whose old text shows whether it was replaced.
    made.settings.program_path = dir / "installed";
}

TEST(SelfUpdater, VerifiesAndInstallsAPackageMadeByTheTools) {
    if (std::system("command -v minisign > /dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
    ToolMadeRelease made;
    ASSERT_NO_FATAL_FAILURE(make_tool_release(made));
    const TempDir& dir = made.dir;
    const std::string& package = made.package;
    const AvailableRelease& release = made.release;
    run("minisign -G -W -p " + (dir / "other.pub") + " -s " + (dir / "other.sec"));
    auto updater = make_self_updater(made.settings);
    ASSERT_TRUE(updater) << updater.error().text;

    std::string tampered = package;
    // Flipping the lowest bit of the middle byte changes the package without changing its length.
    tampered[tampered.size() / 2] ^= 0x01;
    EXPECT_FALSE(updater.value()->verify(release, tampered));
    AvailableRelease undecodable = release;
    undecodable.signature = "%%%";
    EXPECT_FALSE(updater.value()->verify(undecodable, package));
    // An updater trusting the second key must refuse a package signed with the first.
    auto other = make_self_updater(settings_with(read_file(dir / "other.pub")));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other.value()->verify(release, package));

    // The refusals above left nothing behind: the same updater still verifies the untouched
    // package.
    auto verified = updater.value()->verify(release, package);
    ASSERT_TRUE(verified) << verified.error().text;
    auto installed = updater.value()->install(release, package);
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(read_file(dir / "installed"), new_program);
}

// The elevated step receives one string, the base64 signature, a newline, then the package bytes,
// and must refuse a bad one by its own check.
TEST(SelfUpdater, TheAdministratorsStepChecksTheSignatureItselfBeforeReplacingTheProgram) {
    if (std::system("command -v minisign > /dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
    ToolMadeRelease made;
    ASSERT_NO_FATAL_FAILURE(make_tool_release(made));
    std::string tampered = made.package;
    tampered[tampered.size() / 2] ^= 0x01;
    const std::pair<std::string, std::string> refused[] = {
        {made.release.signature + "\n" + tampered, "the update's signature does not match its package"},
        {"%%%\n" + made.package, "the update's signature does not decode"},
        {"", "the update's signature is missing"},
    };
    for (const auto& [input, text] : refused) {
        auto installed = install_elevated_update(made.settings, input);
        ASSERT_FALSE(installed) << text;
        EXPECT_EQ(installed.error().text, text);
        // A refused input leaves the installed program as it was.
        EXPECT_EQ(read_file(made.dir / "installed"), "old program");
    }
    auto installed = install_elevated_update(made.settings, made.release.signature + "\n" + made.package);
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_EQ(read_file(made.dir / "installed"), new_program);
}

}  // namespace
}  // namespace velmo
