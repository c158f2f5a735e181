/*
 * Parses minisign public-key and signature files and verifies them with libsodium. The key file's
 * second line decodes to "Ed", an 8-byte key ID and the 32-byte key. In the signature file, the
 * second line decodes to an algorithm tag, a key ID and a 64-byte signature; the third line is the
 * trusted comment and the fourth is the global signature. verify_minisign first checks the data
 * signature, then checks the global signature over the raw signature followed by the comment, and
 * succeeds only if both pass.
 */
#include "platform/updater/minisign.h"

#include <sodium.h>

#include <vector>

#include "platform/net/base64.h"

namespace velmo {

namespace {

constexpr size_t key_id_size = 8;
// 2 + 8 + 32 = 42 bytes.
constexpr size_t public_key_record_size = 2 + key_id_size + crypto_sign_PUBLICKEYBYTES;
// 2 + 8 + 64 = 74 bytes.
constexpr size_t signature_record_size = 2 + key_id_size + crypto_sign_BYTES;
constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
    // sodium_init runs once, on first use; initialising a function-local static is thread-safe.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The file's lines without their line breaks (a "\r" before the "\n" is dropped too).
std::vector<std::string_view> lines_of(std::string_view text) {
    // "a\r\nb\n" gives "a" and "b"; a final break adds no empty line, because the loop stops once
    // the text is empty.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    auto lines = lines_of(file_text);
    // Only the first two lines are read; anything after them is ignored.
    if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix))
        return make_error("the public key is not a minisign public key");
    auto record = base64_decode(lines[1]);
    // The record must start with "Ed", so only Ed25519 keys are accepted.
    if (!record || record.value().size() != public_key_record_size || !record.value().starts_with("Ed"))
        return make_error("the public key is not a minisign Ed25519 public key");
    // Copies out the 8-byte key ID and the remaining 32 key bytes.
    return MinisignPublicKey{record.value().substr(2, key_id_size), record.value().substr(2 + key_id_size)};
}

Result<void> verify_minisign(std::string_view data, std::string_view signature_file_text,
                             const MinisignPublicKey& public_key) {
    if (!sodium_ready()) return make_error("the signature check could not be set up");
    auto lines = lines_of(signature_file_text);
    // Lines after the fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return make_error("the update's signature is not a minisign signature");
    auto record = base64_decode(lines[1]);
    if (!record || record.value().size() != signature_record_size)
        return make_error("the update's signature does not decode");
    std::string_view algorithm = std::string_view(record.value()).substr(0, 2);
    std::string_view key_id = std::string_view(record.value()).substr(2, key_id_size);
    std::string_view signature = std::string_view(record.value()).substr(2 + key_id_size);
    // "Ed" signs the data itself; "ED" signs its hash, as handled below.
    if (algorithm != "Ed" && algorithm != "ED")
        return make_error("the update's signature uses an unknown algorithm");
    // Compared before any cryptography, so a signature from a different key gets its own error
    // text.
    if (key_id != public_key.key_id) return make_error("the update was signed with another key");

    const auto* key = bytes_of(public_key.key);
    int checked;
    if (algorithm == "ED") {
        // An unkeyed BLAKE2b of the largest size (64 bytes) over the whole data; the signature
        // covers this hash.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, bytes_of(data), data.size(), nullptr, 0);
        checked = crypto_sign_verify_detached(bytes_of(signature), hash, sizeof hash, key);
    } else {
        checked = crypto_sign_verify_detached(bytes_of(signature), bytes_of(data), data.size(), key);
    }
    if (checked != 0) return make_error("the update's signature does not match its package");

    // The trusted comment is signed together with the signature.
    std::string_view comment = lines[2].substr(trusted_prefix.size());
    auto global = base64_decode(lines[3]);
    if (!global || global.value().size() != crypto_sign_BYTES)
        return make_error("the update's signature does not decode");
    // The global signature covers the 64 raw signature bytes immediately followed by the comment
    // text.
    std::string signed_comment = std::string(signature) + std::string(comment);
    if (crypto_sign_verify_detached(bytes_of(global.value()), bytes_of(signed_comment), signed_comment.size(), key) != 0)
        return make_error("the trusted comment of the update's signature does not match");
    return {};
}

}  // namespace velmo
