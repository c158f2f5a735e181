/*
 * Exercises the JSON key-value store commands through a test bridge that applies the built-in
 * access policy, each test in its own temporary folder. The fixture's start() registers the store
 * commands on a new bridge, and calling it again acts as a restart that reads the same folder. A
 * test opens a store with "store|load", which answers a handle (rid), and passes that rid to the
 * set, get, save and other commands. Some tests give start() a delayed-task or serial-task hook
 * that records the tasks, so the test can run them by hand and see exactly when a file is written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/store/store_commands.h"
#include "platform/store/store_limits.h"
#include "policy_call_helpers.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::TestBridge;

// Reads the whole file into a string; the extra parentheses around the first iterator stop the
// declaration from parsing as a function.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class JsonStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent test processes and successive tests
        // apart; remove_all then clears anything a previous run left under that name.
        dir = fs::temp_directory_path() / ("velmo-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        start();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh collection over the same folder, as the program makes it: what its next start sees.
    // With `later`, delayed saves are scheduled there instead.
    // With `serial`, the serial thread's tasks are handed there instead.
    void start(DelayedTask later = nullptr, SerialTask serial = nullptr) {
        // Replacing the bridge destroys the previous one, so the next load goes through a
        // collection that has none of the earlier in-memory state.
        bridge = std::make_unique<TestBridge>(std::make_shared<const AccessPolicy>(built_in_access_policy()));
        const std::string folder = (dir / "data").string();
        // With either hook, the collection is built directly so the hooks take effect; otherwise
        // make_store_collection builds the program's own.
        register_store_commands(bridge->commands(), later || serial ? std::make_shared<StoreCollection>(folder, later, serial)
                                                                    : make_store_collection(folder));
    }

    // A failed reply is recorded as a non-fatal failure with its error text, and its value is
    // still returned so the test goes on.
    Json ok(const std::string& command, Json args) {
        Reply reply = bridge->call(command, std::move(args));
        EXPECT_TRUE(reply.ok) << command << ": " << reply.error;
        return reply.value;
    }

    fs::path dir;
    std::unique_ptr<TestBridge> bridge;
};

// With autoSave false, changes stay in memory until an explicit save; the file holds sorted keys
// indented by two spaces and is readable by its owner only.
TEST_F(JsonStoreTest, WritesTwoSpaceJsonOnlyOnSaveAndKeepsItAcrossAStart) {
    Json rid = ok("store|load", {{"path", "settings.json"}, {"options", {{"autoSave", false}}}});
    ok("store|set", {{"rid", rid}, {"key", "floatNotify"}, {"value", false}});
    ok("store|set", {{"rid", rid}, {"key", "downloadDir"}, {"value", {{"path", "/tmp/x"}, {"list", {1, 2}}}}});
    const fs::path file = dir / "data" / "settings.json";
    EXPECT_FALSE(fs::exists(file));  // nothing written before save

    ok("store|save", {{"rid", rid}});
    // downloadDir comes before floatNotify although it was set second, because keys are written in
    // sorted order; there is no newline after the closing brace.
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
    // The mask keeps only the permission bits and drops the file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ok("store|delete", {{"rid", rid}, {"key", "floatNotify"}});
    // A delete changes memory only, so the file keeps floatNotify until the next save.
    EXPECT_NE(read_text(file).find("floatNotify"), std::string::npos);  // still the saved state

    // After the restart, a load without options reads the saved file, so floatNotify is back even
    // though it was deleted in memory.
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
    // The count is 3: floatNotify from the file plus the two keys only the defaults have.
    EXPECT_EQ(ok("store|length", {{"rid", rid}}), 3);
    EXPECT_EQ(ok("store|keys", {{"rid", rid}}), (Json{"clipboardListening", "downloadDir", "floatNotify"}));

    ok("store|set", {{"rid", rid}, {"key", "extra"}, {"value", 1}});
    // Reset drops "extra" and the file's false, leaving the defaults alone, so floatNotify becomes
    // true.
    ok("store|reset", {{"rid", rid}});
    EXPECT_EQ(ok("store|entries", {{"rid", rid}}),
              Json::parse(R"([["clipboardListening", true], ["downloadDir", null], ["floatNotify", true]])"));
    ok("store|clear", {{"rid", rid}});
    EXPECT_EQ(ok("store|length", {{"rid", rid}}), 0);
    // Reload lays the file over the defaults, so the values, in key order, are true, null, and the
    // file's false.
    ok("store|reload", {{"rid", rid}});  // the file again, over the defaults
    EXPECT_EQ(ok("store|values", {{"rid", rid}}), (Json{true, nullptr, false}));
    EXPECT_EQ(ok("store|has", {{"rid", rid}, {"key", "floatNotify"}}), true);
}

TEST_F(JsonStoreTest, OneStorePerFileAndGetStoreFindsIt) {
    EXPECT_EQ(ok("store|get_store", {{"path", "auth.json"}}), nullptr);
    Json rid = ok("store|load", {{"path", "auth.json"}});
    // A second load of the same file answers the same rid, even with different options.
    EXPECT_EQ(ok("store|load", {{"path", "auth.json"}, {"options", {{"defaults", {{"a", 1}}}}}}), rid);
    EXPECT_EQ(ok("store|get_store", {{"path", "auth.json"}}), rid);
    EXPECT_NE(ok("store|load", {{"path", "track.json"}}), rid);
}

TEST_F(JsonStoreTest, AutomaticSavingWritesOnceAfterTheLastChange) {
    // With autoSave 50, the save runs 50 ms after the last change; the loop below polls for up to
    // 100 × 10 ms.
    Json rid = ok("store|load", {{"path", "track.json"}, {"options", {{"autoSave", 50}}}});
    ok("store|set", {{"rid", rid}, {"key", "installed"}, {"value", true}});
    ok("store|set", {{"rid", rid}, {"key", "last_active"}, {"value", "2024-01-02"}});
    const fs::path file = dir / "data" / "track.json";
    EXPECT_FALSE(fs::exists(file));
    for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Json::parse(read_text(file)), (Json{{"installed", true}, {"last_active", "2024-01-02"}}));
}

TEST_F(JsonStoreTest, RefusesNamesOutsideTheFolderAndBrokenFiles) {
    // The refused names are a parent escape, an absolute path, a subfolder, a hidden file, another
    // extension, no extension, a backslash, a bare ".json" and an empty name.
    for (const char* name : {"../escape.json", "/etc/passwd", "sub/dir.json", ".hidden.json", "cookies.txt", "webkit",
                             "a\\b.json", ".json", ""}) {
        Reply reply = bridge->call("store|load", {{"path", name}});
        EXPECT_FALSE(reply.ok) << name;
    }
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "broken.json") << "{not json";
    EXPECT_FALSE(bridge->call("store|load", {{"path", "broken.json"}}).ok);
    // An rid that no load returned is refused.
    EXPECT_FALSE(bridge->call("store|get", {{"rid", 999}, {"key", "x"}}).ok);
    // The failed load leaves the broken file as it was.
    EXPECT_EQ(read_text(dir / "data" / "broken.json"), "{not json");
}

// [[[…[0]…]]] nested `depth` levels, built without recursion.
Json nested_arrays(size_t depth) {
    // Starts from 0 and wraps once per step, so depth 2 gives [[0]]; moving instead of copying
    // keeps even 60,000 levels free of recursion.
    Json value = 0;
    for (size_t i = 0; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

TEST_F(JsonStoreTest, StoredValuesAreBoundedSoTheFileStaysSmall) {
    Json rid = ok("store|load", {{"path", "settings.json"}});
    // The last string accepted (max_store_file / 2) is what "v" holds after this loop; the
    // full-size string cannot fit once its quotes and key are added. For the vector, the compact
    // text is about 2 bytes per element, but indented each 7 takes a line of 4 spaces, "7," and a
    // newline, 7 bytes, so the file would be about 1.75 × max_store_file.
    const std::pair<Json, bool> cases[] = {
        {nested_arrays(max_value_depth), true},
        {nested_arrays(max_value_depth + 1), false},
        {nested_arrays(2000), false},  // indented, such a value once became megabytes of spaces
        {std::string(max_store_file / 2, 'x'), true},
        {std::string(max_store_file, 'x'), false},
        {Json(std::vector<int>(max_store_file / 4, 7)), false},  // short text, long indented file
    };
    for (const auto& [value, accepted] : cases) {
        Reply reply = bridge->call("store|set", {{"rid", rid}, {"key", "v"}, {"value", value}});
        EXPECT_EQ(reply.ok, accepted) << value.dump().substr(0, 60) << " " << reply.error;
    }
    // The bound holds for the whole store, and a refused value leaves the one before in place.
    ok("store|set", {{"rid", rid}, {"key", "a"}, {"value", std::string(max_store_file / 3, 'a')}});
    EXPECT_FALSE(bridge->call("store|set", {{"rid", rid}, {"key", "a"}, {"value", std::string(max_store_file / 2 + 16, 'a')}}).ok);
    EXPECT_EQ(ok("store|get", {{"rid", rid}, {"key", "a"}})["value"].get<std::string>().size(), max_store_file / 3);
    // Defaults are held to the same depth bound as set values.
    EXPECT_FALSE(bridge->call("store|load", {{"path", "deep.json"}, {"options", {{"defaults", {{"d", nested_arrays(100)}}}}}}).ok);

    ok("store|save", {{"rid", rid}});
    EXPECT_LE(fs::file_size(dir / "data" / "settings.json"), max_store_file);
}

TEST_F(JsonStoreTest, AValueNestedFarTooDeepIsRefusedBeforeAnythingCopiesIt) {
    Json rid = ok("store|load", {{"path", "settings.json"}});
    // A fatal test failure leaves the store without a save, yet TearDown still runs.
    Json args = Json::object();  // built by moves: a copy of the value would recurse 60,000 deep
    args["rid"] = rid;
    args["key"] = "v";
    args["value"] = nested_arrays(60'000);
    Reply reply = bridge->call("store|set", std::move(args));
    EXPECT_FALSE(reply.ok);
    // The error names the depth, showing the value was refused before it was copied.
    EXPECT_NE(reply.error.find("nests deeper"), std::string::npos) << reply.error;
}

TEST_F(JsonStoreTest, AHandEditedFileBeyondTheBoundsIsRefused) {
    fs::create_directories(dir / "data");
    // Both files are built outside the store; long.json holds max_store_file characters plus its
    // wrapper, so it is over the size bound.
    std::ofstream(dir / "data" / "deep.json") << R"({"v": )" << std::string(5000, '[') << std::string(5000, ']') << "}";
    std::ofstream(dir / "data" / "long.json") << R"({"v": ")" << std::string(max_store_file, 'x') << "\"}";
    for (const char* name : {"deep.json", "long.json"}) EXPECT_FALSE(bridge->call("store|load", {{"path", name}}).ok) << name;
}

TEST_F(JsonStoreTest, AutoSaveIsAWholeNumberOfMillisecondsUpToAnHour) {
    // Booleans and whole numbers from 0 to 3,600,000 ms (one hour) are accepted; huge, negative,
    // fractional, one-over, string, array and UINT64_MAX values are refused.
    const std::pair<Json, bool> cases[] = {
        {true, true},     {false, true},        {0, true},          {250, true},    {3'600'000, true},
        {1e300, false},   {-1, false},          {1.5, false},       {3'600'001, false},
        {"100", false},   {Json::array(), false}, {UINT64_MAX, false},
    };
    int n = 0;
    for (const auto& [auto_save, accepted] : cases) {
        // Each case loads a file of its own, so every load opens a new store rather than finding
        // an earlier one.
        const std::string name = "s" + std::to_string(n++) + ".json";
        Reply reply = bridge->call("store|load", {{"path", name}, {"options", {{"autoSave", auto_save}}}});
        EXPECT_EQ(reply.ok, accepted) << auto_save.dump() << " " << reply.error;
    }
}

TEST_F(JsonStoreTest, AutomaticSavesOfABurstAreOnePendingSave) {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    // The hook only records the delay and the task; nothing runs until the test calls it.
    start([&](std::chrono::milliseconds delay, std::function<void()> task) { scheduled.emplace_back(delay, task); });
    Json rid = ok("store|load", {{"path", "track.json"}, {"options", {{"autoSave", 0}}}});
    for (int i = 0; i < 50; ++i) ok("store|set", {{"rid", rid}, {"key", "n"}, {"value", i}});
    // Fifty changes leave one pending save rather than fifty.
    ASSERT_EQ(scheduled.size(), 1u);
    auto run = std::move(scheduled.front().second);
    scheduled.clear();
    run();
    // The single save writes the state at the time it runs, the last value 49.
    EXPECT_EQ(Json::parse(read_text(dir / "data" / "track.json")), (Json{{"n", 49}}));
    ok("store|set", {{"rid", rid}, {"key", "n"}, {"value", 50}});
    EXPECT_EQ(scheduled.size(), 1u);  // the next change schedules again
}

// The serial hook collects the tasks. Three saves are sent while n is 1, then n becomes 2 before
// anything runs. A single posted write stores n = 2, and all three futures become ready only after
// it.
TEST_F(JsonStoreTest, SavesWaitingForTheSerialThreadAreWrittenOnceAndAnsweredWhenOnDisk) {
    std::vector<std::function<void()>> posted;
    start(nullptr, [&](std::function<void()> task) { posted.push_back(std::move(task)); });
    Json rid = ok("store|load", {{"path", "settings.json"}});
    ok("store|set", {{"rid", rid}, {"key", "n"}, {"value", 1}});
    std::vector<std::shared_future<Json>> saves;
    for (int i = 0; i < 3; ++i) saves.push_back(bridge->send("store|save", {{"rid", rid}}));
    ok("store|set", {{"rid", rid}, {"key", "n"}, {"value", 2}});
    // Nothing was written on the calling thread, nor answered before the write.
    const fs::path file = dir / "data" / "settings.json";
    EXPECT_FALSE(fs::exists(file));
    for (const auto& save : saves) EXPECT_NE(save.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    ASSERT_EQ(posted.size(), 1u);

    auto write = std::move(posted.front());
    posted.clear();
    write();
    for (const auto& save : saves) {
        ASSERT_EQ(save.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_TRUE(TestBridge::reply_of(save.get()).ok);
    }
    EXPECT_EQ(Json::parse(read_text(file)), (Json{{"n", 2}}));
    auto reload = bridge->send("store|reload", {{"rid", rid}});
    auto again = bridge->send("store|save", {{"rid", rid}});
    // A reload and a save sent after the write each post a task of their own, in the order they
    // were sent.
    EXPECT_EQ(posted.size(), 2u) << "a reload and the save after it, in order";
}

TEST_F(JsonStoreTest, PendingAutomaticSavesLeaveTheTaskPoolFree) {
    // Eight stores each keep a save pending for an hour.
    for (int i = 0; i < 8; ++i) {
        Json rid = ok("store|load", {{"path", "s" + std::to_string(i) + ".json"}, {"options", {{"autoSave", 3'600'000}}}});
        ok("store|set", {{"rid", rid}, {"key", "k"}, {"value", i}});
    }
    auto ran = std::make_shared<std::promise<void>>();
    // The spawned task must still run within 20 s while those saves wait.
    bridge->app().spawn_task([ran] { ran->set_value(); });
    EXPECT_EQ(ran->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the pool's workers are held by waiting saves";
}

int open_descriptors() {
    // Counts this process's open descriptors; the iterator's own descriptor is open during both
    // counts, so it cancels out.
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(JsonStoreTest, AFailedSyncClosesTheFile) {
    Json rid = ok("store|load", {{"path", "settings.json"}});
    fs::create_directories(dir / "data");
    const std::string temp = (dir / "data" / "settings.json.tmp").string();
    const int before = open_descriptors();
    for (int i = 0; i < 20; ++i) {
        // A pipe takes the text but cannot be synced.
        ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
        // With a reader open, a writer's open of the FIFO does not block; O_NONBLOCK lets this
        // open return at once without a writer.
        int reader = ::open(temp.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_FALSE(bridge->call("store|save", {{"rid", rid}}).ok);
        ::close(reader);
        ::unlink(temp.c_str());
    }
    // Twenty failing saves make a leak of one descriptor per failure show as a difference of 20.
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace velmo
