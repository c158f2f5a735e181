#pragma once
// Checks a minisign signature: the signature over the data (legacy "Ed", or "ED" over the data's
// BLAKE2b-512 hash) and the global signature over the signature and its trusted comment, both
// with the Ed25519 key of the given public-key file. Safe from any thread.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmo {

struct MinisignPublicKey {
    std::string key_id;  // 8 bytes
    std::string key;     // 32 bytes
};

// Reads a public-key file (an untrusted comment line, then the base64 key record).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// Fails with a text naming what did not match; success means the data is what the key signed.
Result<void> verify_minisign(std::string_view data, std::string_view signature_file_text,
                             const MinisignPublicKey& public_key);

}  // namespace velmo
