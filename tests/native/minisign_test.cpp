// Signatures made by the minisign tool itself: both of its formats are accepted with its public
// key; a changed package, signature or trusted comment, and another key pair, are refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/test_support.h"
#include "platform/net/base64.h"
#include "platform/updater/minisign.h"

namespace velmo {
namespace {

using fakes::read_file;
using fakes::TempDir;
using fakes::write_file;

// The output is discarded. A failing ASSERT returns only from this helper, so the calling test
// goes on.
void run(const std::string& command) { ASSERT_EQ(std::system((command + " > /dev/null 2>&1").c_str()), 0) << command; }

struct KeyPair {
    std::string pub;
    std::string sec;
};

// -W makes a secret key without a password, so signing never prompts.
KeyPair generate(const TempDir& dir, const std::string& name) {
    KeyPair pair{dir / (name + ".pub"), dir / (name + ".key")};
    run("minisign -G -W -p " + pair.pub + " -s " + pair.sec);
    return pair;
}

// On a parse failure it records a failure and returns a default-constructed key.
MinisignPublicKey key_of(const KeyPair& pair) {
    auto key = parse_minisign_public_key(read_file(pair.pub));
    EXPECT_TRUE(key) << key.error().text;
    return key.ok() ? key.value() : MinisignPublicKey{};
}

// The signature file with one byte of its `line` (0-based) changed; for a base64 line the
// decoded byte at `offset` is flipped.
std::string flip(const std::string& signature, size_t line, size_t offset, bool decoded) {
    // Splits the text at newlines, dropping anything after the last one, and ends every line with
    // a newline again when rejoining.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = signature.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(signature.substr(start, end - start));
    if (decoded) {
        std::string bytes = base64_decode(lines[line]).value();
        bytes[offset] ^= 0x01;
        lines[line] = base64_encode(bytes);
    } else {
        lines[line][offset] ^= 0x01;
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string algorithm_of(const std::string& signature) {
    // The second line decodes to bytes whose first two are the algorithm id.
    size_t start = signature.find('\n') + 1;
    return base64_decode(signature.substr(start, signature.find('\n', start) - start)).value().substr(0, 2);
}

class MinisignTool : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v minisign > /dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
        pair = generate(dir, "update");
        // The explicit length 24 keeps the embedded NUL and the two control bytes in the package
        // text.
        write_file(package, std::string("velmo-desktop package\0\x01\x02", 24) + std::string(100000, 'x'));
    }
    std::string sign(const std::string& flags) {
        // Each call overwrites the same signature file.
        std::string signature = dir / "package.tar.gz.minisig";
        run("minisign -S " + flags + " -s " + pair.sec + " -m " + package + " -x " + signature +
            " -t 'timestamp:1767225600\tfile:velmo-desktop-1.2.0.tar.gz'");
        return read_file(signature);
    }

    TempDir dir;
    KeyPair pair;
    std::string package = dir / "package.tar.gz";
};

TEST_F(MinisignTool, AcceptsPrehashedAndLegacySignatures) {
    const std::string data = read_file(package);
    // An empty flag makes a prehashed signature; "-l" makes a legacy one.
    for (const char* flags : {"", "-l"}) {
        std::string signature = sign(flags);
        auto checked = verify_minisign(data, signature, key_of(pair));
        EXPECT_TRUE(checked) << flags << ": " << checked.error().text;
    }
    // The two formats really differ: "ED" signs the hash, "Ed" the bytes.
    EXPECT_EQ(algorithm_of(sign("")), "ED");
    EXPECT_EQ(algorithm_of(sign("-l")), "Ed");
}

TEST_F(MinisignTool, RefusesEveryChangeAndAnotherKey) {
    const std::string data = read_file(package);
    for (const char* flags : {"", "-l"}) {
        const std::string signature = sign(flags);
        std::string changed_data = data;
        changed_data[changed_data.size() / 2] ^= 0x01;
        // The offset lands three characters into the comment text, just past the "trusted comment:
        // " prefix.
        const size_t comment_at = std::string("trusted comment: ").size() + 3;
        const std::pair<std::string, std::string> cases[] = {
            {"a flipped byte in the package", changed_data},
            {"a flipped byte in the signature", data},
            {"a flipped byte in the trusted comment", data},
            {"a flipped key id", data},
            {"a flipped global signature", data},
        };
        const std::string signatures[] = {
            signature,
            flip(signature, 1, 40, true),
            flip(signature, 2, comment_at, false),
            flip(signature, 1, 3, true),
            flip(signature, 3, 10, true),
        };
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_FALSE(verify_minisign(cases[i].second, signatures[i], key_of(pair))) << flags << ": " << cases[i].first;

        // Each pass writes its other key pair under its own file name.
        KeyPair other = generate(dir, std::string("other") + flags);
        auto refused = verify_minisign(data, signature, key_of(other));
        ASSERT_FALSE(refused) << flags;
        // A signature checked with another key is reported as a key mismatch, not as a bad
        // signature.
        EXPECT_EQ(refused.error().text, "the update was signed with another key");
    }
}

TEST(Minisign, RefusesWhatIsNoSignatureOrKey) {
    // Refused keys: an empty text, a line that is not base64, and 42 decoded bytes of the wrong
    // length.
    EXPECT_FALSE(parse_minisign_public_key(""));
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nnot base64!\n"));
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\n" + base64_encode(std::string(42, 'a')) + "\n"));
    // An 8-byte key id and a 32-byte public key.
    MinisignPublicKey key{std::string(8, 'k'), std::string(32, 'p')};
    // Refused signatures: an empty text, a comment alone, a signature line followed by lines that
    // are not a trusted comment, and a signature line that is not base64.
    for (const std::string signature : {std::string(), std::string("untrusted comment: x\n"),
                                        "untrusted comment: x\n" + base64_encode(std::string(74, 'a')) + "\nnope\nx\n",
                                        "untrusted comment: x\n%%%\ntrusted comment: t\n" + base64_encode("g") + "\n"})
        EXPECT_FALSE(verify_minisign("data", signature, key)) << signature;
}

}  // namespace
}  // namespace velmo
