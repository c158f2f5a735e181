#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "platform/store/store_commands.h"
#include "policy_call_helpers.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::TestBridge;

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class JsonStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velmo-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        start();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh collection over the same folder: what the next start of the program sees.
    void start() {
        bridge = std::make_unique<TestBridge>(std::make_shared<const AccessPolicy>(built_in_access_policy()));
        DelayedTask later = [](std::chrono::milliseconds delay, std::function<void()> task) {
            std::thread([delay, task] {
                std::this_thread::sleep_for(delay);
                task();
            }).detach();
        };
        register_store_commands(bridge->commands(), std::make_shared<StoreCollection>((dir / "data").string(), later));
    }

    Json ok(const std::string& command, Json args) {
        Reply reply = bridge->call(command, std::move(args));
        EXPECT_TRUE(reply.ok) << command << ": " << reply.error;
        return reply.value;
    }

    fs::path dir;
    std::unique_ptr<TestBridge> bridge;
};

TEST_F(JsonStoreTest, WritesTwoSpaceJsonOnlyOnSaveAndKeepsItAcrossAStart) {
    Json rid = ok("store|load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}});
    ok("store|set", {{"rid", rid}, {"key", "floatNotify"}, {"value", false}});
    ok("store|set", {{"rid", rid}, {"key", "downloadDir"}, {"value", {{"path", "/tmp/x"}, {"list", {1, 2}}}}});
    const fs::path file = dir / "data" / "settings.json";
    EXPECT_FALSE(fs::exists(file));  // nothing written before save

    ok("store|save", {{"rid", rid}});
    EXPECT_EQ(read_text(file),
              "{\n"
              "  \"downloadDir\": {\n"
              "    \"list\": [\n"
              "      1,\n"
              "      2\n"
              "    ],\n"
              "    \"path\": \"/tmp/x\"\n"
              "  },\n"
              "  \"floatNotify\": false\n"
              "}");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ok("store|delete", {{"rid", rid}, {"key", "floatNotify"}});
    EXPECT_NE(read_text(file).find("floatNotify"), std::string::npos);  // still the saved state

    start();
    Json again = ok("store|load", {{"path", "settings.json"}});
    EXPECT_EQ(ok("store|get", {{"rid", again}, {"key", "floatNotify"}}), (Json{{"exists", true}, {"value", false}}));
    EXPECT_EQ(ok("store|get", {{"rid", again}, {"key", "downloadDir"}})["value"]["path"], "/tmp/x");
}

TEST_F(JsonStoreTest, DefaultsFillWhatTheFileLacks) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.json") << R"({"floatNotify": false})";
    Json defaults = {{"clipboardListening", true}, {"floatNotify", true}, {"downloadDir", nullptr}};
    Json rid = ok("store|load", {{"path", "settings.json"}, {"options", {{"defaults", defaults}}}});
    EXPECT_EQ(ok("store|get", {{"rid", rid}, {"key", "floatNotify"}})["value"], false);
    EXPECT_EQ(ok("store|get", {{"rid", rid}, {"key", "clipboardListening"}})["value"], true);
    EXPECT_EQ(ok("store|get", {{"rid", rid}, {"key", "nothing"}}), (Json{{"exists", false}, {"value", nullptr}}));
    EXPECT_EQ(ok("store|length", {{"rid", rid}}), 3);
    EXPECT_EQ(ok("store|keys", {{"rid", rid}}), (Json{"clipboardListening", "downloadDir", "floatNotify"}));

    ok("store|set", {{"rid", rid}, {"key", "extra"}, {"value", 1}});
    ok("store|reset", {{"rid", rid}});
    EXPECT_EQ(ok("store|entries", {{"rid", rid}}),
              Json::parse(R"([["clipboardListening", true], ["downloadDir", null], ["floatNotify", true]])"));
    ok("store|clear", {{"rid", rid}});
    EXPECT_EQ(ok("store|length", {{"rid", rid}}), 0);
    ok("store|reload", {{"rid", rid}});  // the file again, over the defaults
    EXPECT_EQ(ok("store|values", {{"rid", rid}}), (Json{true, nullptr, false}));
    EXPECT_EQ(ok("store|has", {{"rid", rid}, {"key", "floatNotify"}}), true);
}

TEST_F(JsonStoreTest, OneStorePerFileAndGetStoreFindsIt) {
    EXPECT_EQ(ok("store|get_store", {{"path", "auth.json"}}), nullptr);
    Json rid = ok("store|load", {{"path", "auth.json"}});
    EXPECT_EQ(ok("store|load", {{"path", "auth.json"}, {"options", {{"defaults", {{"a", 1}}}}}}), rid);
    EXPECT_EQ(ok("store|get_store", {{"path", "auth.json"}}), rid);
    EXPECT_NE(ok("store|load", {{"path", "track.json"}}), rid);
}

TEST_F(JsonStoreTest, AutomaticSavingWritesOnceAfterTheLastChange) {
    Json rid = ok("store|load", {{"path", "track.json"}, {"options", {{"autoSave", 50}}}});
    ok("store|set", {{"rid", rid}, {"key", "installed"}, {"value", true}});
    ok("store|set", {{"rid", rid}, {"key", "last_active"}, {"value", "2024-01-02"}});
    const fs::path file = dir / "data" / "track.json";
    EXPECT_FALSE(fs::exists(file));
    for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Json::parse(read_text(file)), (Json{{"installed", true}, {"last_active", "2024-01-02"}}));
}

TEST_F(JsonStoreTest, RefusesNamesOutsideTheFolderAndBrokenFiles) {
    for (const char* name : {"../escape.json", "/etc/passwd", "sub/dir.json", ".hidden.json", "cookies.txt", "webkit",
                             "a\\b.json", ".json", ""}) {
        Reply reply = bridge->call("store|load", {{"path", name}});
        EXPECT_FALSE(reply.ok) << name;
    }
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "broken.json") << "{not json";
    EXPECT_FALSE(bridge->call("store|load", {{"path", "broken.json"}}).ok);
    EXPECT_FALSE(bridge->call("store|get", {{"rid", 999}, {"key", "x"}}).ok);
    EXPECT_EQ(read_text(dir / "data" / "broken.json"), "{not json");
}

}  // namespace
}  // namespace velmo
