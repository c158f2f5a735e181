/*
 * Implements the Updater interface for this program. check_for_release asks the first endpoint for
 * a JSON release, download fetches the package, and verify checks its minisign signature with the
 * built-in key. install unpacks the executable and writes it over the installed one. When the
 * program's folder is not writable, install hands the signed package to an elevated process. That
 * process rebuilds an updater through install_elevated_update, verifies the package again and
 * replaces the program itself. make_checked_updater validates the settings for both paths, and the
 * service builds a fresh updater on each prepare.
 */
#include "platform/updater/self_updater.h"

#include <sys/utsname.h>

#include "app_config.h"
#include "platform/net/base64.h"
#include "platform/updater/elevated_install.h"
#include "platform/updater/minisign.h"
#include "platform/updater/package.h"
#include "platform/updater/program_file.h"
#include "platform/updater/release.h"
#include "platform/updater/updater_http.h"

namespace velmo {

namespace {

// This limit applies to the release answer; a longer answer fails inside updater_get.
constexpr size_t max_release_answer = 64 * 1024;

class SelfUpdater final : public Updater {
public:
    SelfUpdater(SelfUpdaterSettings settings, MinisignPublicKey key, SemVer current)
        : m_settings(std::move(settings)), m_key(std::move(key)), m_current(std::move(current)) {}

    Result<std::optional<AvailableRelease>> check_for_release() override {
        // Only the first endpoint is asked; make_checked_updater guarantees that there is one.
        std::string url = expand_endpoint(m_settings.endpoints.front(),
                                          {m_settings.target, m_settings.arch, m_settings.current_version});
        auto answer = updater_get({url, "application/json", max_release_answer, m_settings.extra_ca_file});
        if (!answer) return answer.error();
        // The platform key joins target and arch, for example "linux-x86_64".
        return parse_release_answer(answer.value().status, answer.value().body, m_current,
                                    m_settings.target + "-" + m_settings.arch);
    }

    Result<std::string> download(const AvailableRelease& release) override {
        auto answer = updater_get(
            {release.download_url, "application/octet-stream", m_settings.max_package_size, m_settings.extra_ca_file});
        if (!answer) return answer.error();
        // updater_get returns whatever status it got, so a non-2xx answer is refused here.
        if (answer.value().status < 200 || answer.value().status > 299)
            return make_error("Download request failed with status: " + std::to_string(answer.value().status));
        return std::move(answer.value().body);
    }

    Result<void> verify(const AvailableRelease& release, std::string_view package) override {
        // The signature travels base64-encoded in the release description and is decoded before
        // the minisign check.
        auto signature = base64_decode(release.signature);
        if (!signature) return make_error("the update's signature does not decode");
        return verify_minisign(package, signature.value(), m_key);
    }

    Result<void> install(const AvailableRelease& release, std::string_view package) override {
        // Passing the signature allows the handoff to an elevated install when the folder is not
        // writable.
        return install_package(package, &release.signature);
    }

    // The administrator's step: the signature checked once more, then the program replaced in place.
    Result<void> install_elevated(std::string_view input) {
        auto parts = split_elevated_input(input);
        if (!parts) return parts.error();
        AvailableRelease release;
        // verify reads only the signature, so the release carries nothing else.
        release.signature = std::string(parts.value().signature);
        if (auto verified = verify(release, parts.value().package); !verified) return verified.error();
        // A null signature rules out another handoff, so the elevated step always writes the
        // program itself.
        return install_package(parts.value().package, nullptr);
    }

private:
    // Unpacks the program and writes it over the installed one; where the user may not write its
    // folder and `signature` is given, the installed program does that as the administrator.
    Result<void> install_package(std::string_view package, const std::string* signature) {
        auto path = m_settings.program_path.empty() ? running_program_path() : Result<std::string>(m_settings.program_path);
        if (!path) return path.error();
        // The package is unpacked before the writability check, so a package without a valid
        // program entry fails before any elevated process is started.
        auto program = unpack_program(package, m_settings.program_name, m_settings.max_program_size);
        if (!program) return program.error();
        if (signature && !folder_is_writable(folder_of(path.value())))
            return install_through_pkexec(path.value(), *signature, package);
        return replace_program(path.value(), program.value());
    }

    SelfUpdaterSettings m_settings;
    MinisignPublicKey m_key;
    SemVer m_current;
};

class SelfUpdaterService final : public UpdaterService {
public:
    explicit SelfUpdaterService(SelfUpdaterSettings settings) : m_settings(std::move(settings)) {}
    Result<std::shared_ptr<Updater>> prepare() override { return make_self_updater(m_settings); }

private:
    SelfUpdaterSettings m_settings;
};

// The updater, once the settings are checked.
Result<std::shared_ptr<SelfUpdater>> make_checked_updater(SelfUpdaterSettings settings) {
    if (settings.endpoints.empty()) return make_error("the updater has no endpoint");
    // Every endpoint must be HTTPS, even though only the first one is asked.
    for (const auto& endpoint : settings.endpoints)
        if (!endpoint.starts_with("https://")) return make_error("the update endpoint is not an HTTPS URL: " + endpoint);
    if (settings.pubkey.empty()) return make_error("the updater has no public key");
    // The key setting is base64 of a minisign public-key file; it is decoded here and then parsed.
    auto key_file = base64_decode(settings.pubkey);
    if (!key_file) return make_error("the updater's public key is not base64");
    auto key = parse_minisign_public_key(key_file.value());
    if (!key) return key.error();
    auto current = parse_semver(settings.current_version);
    if (!current) return make_error("the program's version is not a semantic version: " + settings.current_version);
    if (settings.program_name.empty()) return make_error("the updater does not know the program's name");
    return std::make_shared<SelfUpdater>(std::move(settings), std::move(key.value()), std::move(*current));
}

}  // namespace

Result<std::shared_ptr<Updater>> make_self_updater(SelfUpdaterSettings settings) {
    auto updater = make_checked_updater(std::move(settings));
    if (!updater) return updater.error();
    // Converts the checked SelfUpdater to the Updater interface.
    return std::shared_ptr<Updater>(std::move(updater.value()));
}

Result<void> install_elevated_update(SelfUpdaterSettings settings, std::string_view input) {
    auto updater = make_checked_updater(std::move(settings));
    if (!updater) return updater.error();
    // The same settings checks as for a normal updater run before the elevated install.
    return updater.value()->install_elevated(input);
}

std::shared_ptr<UpdaterService> make_self_updater_service(SelfUpdaterSettings settings) {
    return std::make_shared<SelfUpdaterService>(std::move(settings));
}

SelfUpdaterSettings built_in_updater_settings() {
    SelfUpdaterSettings settings;
    settings.endpoints = {std::string(config::service_origin) + std::string(config::update_endpoint_path)};
    settings.pubkey = std::string(config::updater_pubkey);
    settings.current_version = std::string(config::version);
    settings.target = "linux";
    utsname machine{};
    // uname's machine field supplies arch; when uname fails, arch falls back to "x86_64".
    settings.arch = ::uname(&machine) == 0 ? machine.machine : "x86_64";
    settings.program_name = std::string(config::package_name);
    settings.extra_ca_file = std::string(config::test_ca_file);
    return settings;
}

}  // namespace velmo
