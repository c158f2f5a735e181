/*
 * Tests for the clipboard watcher, driven through fakes of the shell, pasteboard and displays.
 * Most tests call poll_once once per queued answer, then check the stored ClipboardEntry, the
 * emitted "clipboard-detected" events and the float-notify window the shell was asked for. Other
 * tests cover owner-change tracking through the fake's change count and wait_while_unchanged, the
 * 500 ms read rhythm, and how often read failures are logged. The last group runs watch_clipboard
 * itself, either to its early return when the pasteboard cannot be opened or on a real thread that
 * stays parked inside the fake.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "clipboard/float_notify_window.h"
#include "clipboard/watcher.h"
#include "clipboard_test_fakes.h"

namespace velmo {
namespace {

using namespace velmo::testing;
using Answer = FakePasteboard::Answer;

// Classified as a link under the default host list, as the first test expects; the detection tests
// reuse it as their main share text.
const std::string link = "https://chat.deepseek.com/a/chat/s/6f1c";
// Classified as markdown; it is stored exactly as copied, without trimming.
const std::string markdown = "# 结论\n- 第一点\n";

// Splits captured stderr into lines without their newlines; a final newline adds no empty line, so
// one log line compares as a one-element vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test gets fresh fakes. The watcher receives the fake pasteboard directly, and members are
// built in declaration order, so shell and registry exist before app, and every shared state
// exists before the watcher is constructed last.
class Watcher : public ::testing::Test {
protected:
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<TypeRegistry> registry = std::make_shared<TypeRegistry>();
    ApplicationHandle app = fake_app(shell, registry);
    std::shared_ptr<AppSettingsState> settings = std::make_shared<AppSettingsState>();
    std::shared_ptr<ShareHostsState> hosts = std::make_shared<ShareHostsState>();
    std::shared_ptr<ClipboardState> clipboard = std::make_shared<ClipboardState>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    ClipboardWatcher watcher{ClipboardWatcherContext{app, settings, hosts, clipboard}, pasteboard};

    // The watcher finds the displays service through the app's registry, so it is registered here
    // with a single 1920x1080 main monitor at scale 1.
    void SetUp() override {
        displays->main = monitor(0, 0, 1920, 1080, 1);
        displays->all = {*displays->main};
        registry->put<Displays>(displays);
    }

    // Runs one poll per answer.
    void poll(std::initializer_list<Answer> answers) {
        // set replaces the whole answer queue, so each poll reads exactly this answer, and any
        // extra read in the same poll would get it again.
        for (const Answer& answer : answers) {
            pasteboard->set(answer);
            watcher.poll_once();
        }
    }

    // Collects the content of every emitted event; any event that is not "clipboard-detected"
    // fails the expectation inside the loop.
    std::vector<std::string> detections() const {
        std::vector<std::string> contents;
        for (const auto& [event, payload] : shell->events) {
            EXPECT_EQ(event, "clipboard-detected");
            contents.push_back(payload.at("content").get<std::string>());
        }
        return contents;
    }
};

// Only the URL is stored and emitted, not the sentence around it or the trailing punctuation.
TEST_F(Watcher, ShareLinkIsStoredEmittedAndShown) {
    poll({FakePasteboard::text("分享给你 " + link + "。")});

    ASSERT_EQ(clipboard->lock_state(), (ClipboardEntry{link, ClipboardKind::Link}));
    ASSERT_EQ(shell->events.size(), 1u);
    EXPECT_EQ(shell->events[0].first, "clipboard-detected");
    // Compared as serialized text, so both the keys and their order, content before kind, are
    // fixed.
    EXPECT_EQ(shell->events[0].second.dump(), R"({"content":")" + link + R"(","kind":"link"})");
    ASSERT_EQ(shell->created.size(), 1u);
    EXPECT_EQ(shell->created[0].label, "float-notify");
    EXPECT_EQ(shell->created[0].page, "index.html#/float-notify");
}

// The leading newline and the trailing spaces survive, so the entry equals the copied text byte
// for byte.
TEST_F(Watcher, MarkdownIsStoredWholeAndUntrimmed) {
    const std::string text = "\n" + markdown + "  \n";
    poll({FakePasteboard::text(text)});
    EXPECT_EQ(clipboard->lock_state(), (ClipboardEntry{text, ClipboardKind::Markdown}));
    EXPECT_EQ(shell->events.at(0).second.at("kind"), "markdown");
}

// At each shell call the clipboard state is copied from another thread. An entry already stored at
// the first call shows that storing comes before emitting, finding and creating the window.
TEST_F(Watcher, StoresBeforeEmittingAndBeforeTheWindow) {
    std::vector<std::string> seen;
    shell->probe = [&](const char* operation) {
        auto entry = copy_from_other_thread(clipboard);
        // No copy means the lock was held; an empty entry means nothing had been stored yet.
        seen.push_back(std::string(operation) + (!entry ? ":locked" : *entry ? ":stored" : ":empty"));
    };
    poll({FakePasteboard::text(link)});
    EXPECT_EQ(seen, (std::vector<std::string>{"emit_to_all:stored", "find_window:stored", "create_window:stored"}));
}

// Every call into a fake checks, from another thread, that none of the three state locks is held
// during the call.
TEST_F(Watcher, HoldsNoStateLockWhileReadingEmittingOrTouchingWindows) {
    std::vector<std::string> held;
    auto check = [&](const std::string& where) {
        if (!lock_is_free(settings)) held.push_back(where + " AppSettingsState");
        if (!lock_is_free(hosts)) held.push_back(where + " ShareHostsState");
        if (!lock_is_free(clipboard)) held.push_back(where + " ClipboardState");
    };
    int probes = 0;
    // The comma operator counts the probe and then runs the check.
    pasteboard->probe = [&] { ++probes, check("read"); };
    shell->probe = [&](const char* operation) { ++probes, check(operation); };
    displays->probe = [&] { ++probes, check("displays"); };

    displays->cursor = PhysicalPoint{10, 10};
    poll({FakePasteboard::text(link)});                       // creates the window
    poll({FakePasteboard::text(markdown)});                   // shows the existing one
    ::testing::internal::CaptureStderr();
    poll({FakePasteboard::no_text(), FakePasteboard::failure("x")});
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(held, std::vector<std::string>{});
    // reads 4, emits 2, find 2, create 1, cursor + point lookup 2
    EXPECT_EQ(probes, 11);
}

// Checks the helper itself. While the caller holds the lock, the detached probe thread cannot
// finish within a second; once the lock is released, it can.
TEST(LockProbe, SeesALockHeldByTheCaller) {
    auto state = std::make_shared<ClipboardState>();
    bool free_while_held = true;
    state->with_lock([&](auto&) { free_while_held = lock_is_free(state); });
    EXPECT_FALSE(free_while_held);
    EXPECT_TRUE(lock_is_free(state));
}

// Sequences of pasteboard contents, one per poll, and the contents detected.
struct SequenceCase {
    const char* name;
    std::vector<Answer> answers;
    std::vector<std::string> detected;
};

// The Watcher fixture with a parameter, so each case starts from fresh fakes.
class WatcherSequence : public Watcher, public ::testing::WithParamInterface<SequenceCase> {};

// Failed reads write log lines; capturing stderr keeps them out of the test output.
TEST_P(WatcherSequence, DetectsChangedTextsOnly) {
    ::testing::internal::CaptureStderr();
    for (const Answer& answer : GetParam().answers) {
        pasteboard->set(answer);
        watcher.poll_once();
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(detections(), GetParam().detected);
}

// The fake reports an image the same way as an empty pasteboard: a read that succeeds with no
// text.
const Answer image = FakePasteboard::no_text();

// An image or a failed read between two equal texts leaves the last seen text unchanged, so the
// repeat is not detected. An unclassified sentence or "x" does replace it, so the same link or
// markdown is detected again. An empty first text is not detected.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherSequence,
    ::testing::Values(
        SequenceCase{"same_text_twice", {FakePasteboard::text(link), FakePasteboard::text(link)}, {link}},
        SequenceCase{"text_image_same_text",
                     {FakePasteboard::text(link), image, FakePasteboard::text(link)},
                     {link}},
        SequenceCase{"text_failure_same_text",
                     {FakePasteboard::text(link), FakePasteboard::failure("busy"), FakePasteboard::text(link)},
                     {link}},
        SequenceCase{"link_sentence_link",
                     {FakePasteboard::text(link), FakePasteboard::text("随便一句话"), FakePasteboard::text(link)},
                     {link, link}},
        SequenceCase{"empty_text_at_start_is_skipped", {FakePasteboard::text("")}, {}},
        SequenceCase{"unclassified_text_becomes_last_seen",
                     {FakePasteboard::text("x"), FakePasteboard::text(markdown), FakePasteboard::text("x"),
                      FakePasteboard::text(markdown)},
                     {markdown, markdown}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first AppSettings field turns listening off and the second leaves the notice on; while
// listening is off, a poll does not read the pasteboard at all.
TEST_F(Watcher, ListeningOffReadsNothing) {
    settings->store(AppSettings{false, true});
    poll({FakePasteboard::no_text()});
    EXPECT_EQ(pasteboard->reads, 0);
    EXPECT_EQ(watcher.failure_count(), 0u);

    // A text copied meanwhile is detected once listening is back on.
    pasteboard->set(FakePasteboard::text(link));
    // The text is already waiting, but no read happens until listening is back on.
    watcher.poll_once();
    EXPECT_EQ(pasteboard->reads, 0);
    settings->store(AppSettings{true, true});
    watcher.poll_once();
    EXPECT_EQ(detections(), std::vector<std::string>{link});
}

// Two failures are counted; the three polls while listening is off neither read nor reset the
// count, so it stays at 2.
TEST_F(Watcher, ListeningOffKeepsTheFailureCount) {
    const Answer busy = FakePasteboard::failure("busy");
    ::testing::internal::CaptureStderr();
    poll({busy, busy});
    settings->store(AppSettings{false, true});
    poll({busy, busy, busy});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(watcher.failure_count(), 2u);
}

// The window already exists, so the test can check it is neither shown nor focused, and no display
// is queried for a position.
TEST_F(Watcher, NotificationOffStoresAndEmitsButShowsNoWindow) {
    settings->store(AppSettings{true, false});
    shell->windows["float-notify"] = std::make_shared<FakeWindow>(float_notify_spec({5, 5}));
    poll({FakePasteboard::text(link)});

    EXPECT_EQ(clipboard->lock_state(), (ClipboardEntry{link, ClipboardKind::Link}));
    EXPECT_EQ(detections(), std::vector<std::string>{link});
    EXPECT_TRUE(shell->created.empty());
    EXPECT_EQ(shell->window("float-notify")->shows, 0);
    EXPECT_EQ(shell->window("float-notify")->focuses, 0);
    EXPECT_EQ(displays->cursor_queries + displays->main_lookups, 0);
}

// Two detections create the window once. Creation counts in created, not shows, so the single show
// comes from the second detection, and zero moves means the window keeps its place.
TEST_F(Watcher, LaterDetectionsShowTheWindowAgainWhereItStands) {
    poll({FakePasteboard::text(link), FakePasteboard::text(markdown)});
    ASSERT_EQ(shell->created.size(), 1u);
    auto window = shell->window("float-notify");
    EXPECT_EQ(window->shows, 1);
    EXPECT_EQ(window->focuses, 0);  // the notice never takes the keyboard
    EXPECT_EQ(window->moves, 0);
}

// The stored host list applies to the next changed text only. After the store, "/2" is detected,
// while the link that follows is not, because the stored list no longer makes it a share link.
TEST_F(Watcher, HostListChangeAppliesToTheNextChangedText) {
    poll({FakePasteboard::text("https://share.example/1")});
    hosts->store({"share.example"});
    poll({FakePasteboard::text("https://share.example/1")});  // unchanged: not classified again
    poll({FakePasteboard::text("https://share.example/2"), FakePasteboard::text(link)});
    EXPECT_EQ(detections(), std::vector<std::string>{"https://share.example/2"});
}

// "plain" is not classified and leaves the link entry in place; the markdown then replaces it.
TEST_F(Watcher, EntryIsReplacedByTheNewestDetection) {
    poll({FakePasteboard::text(link), FakePasteboard::text("plain"), FakePasteboard::text(markdown)});
    EXPECT_EQ(clipboard->lock_state(), (ClipboardEntry{markdown, ClipboardKind::Markdown}));
}

// Forty-five failures in a row log at counts 1, 20 and 40. A successful read resets the run, so
// the next failure logs again as count 1 with its own message.
TEST_F(Watcher, LogsTheFirstAndEveryTwentiethFailureInARow) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 45; ++i) poll({FakePasteboard::failure("busy")});
    poll({FakePasteboard::text("back")});
    poll({FakePasteboard::failure("owner did not answer")});
    auto lines = lines_of(::testing::internal::GetCapturedStderr());

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[clipboard] 读取失败 (第1次): busy",
                         "[clipboard] 读取失败 (第20次): busy",
                         "[clipboard] 读取失败 (第40次): busy",
                         "[clipboard] 读取失败 (第1次): owner did not answer",
                     }));
    // Only the failure after the successful read remains counted.
    EXPECT_EQ(watcher.failure_count(), 1u);
    EXPECT_TRUE(shell->events.empty());
}

// An empty pasteboard, or one holding an image, is nothing to detect and nothing failed.
TEST_F(Watcher, NothingOrNoTextOnThePasteboardIsNoFailure) {
    ::testing::internal::CaptureStderr();
    poll({FakePasteboard::failure("busy")});
    for (int i = 0; i < 45; ++i) poll({image});
    auto lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines, (std::vector<std::string>{"[clipboard] 读取失败 (第1次): busy"}));
    EXPECT_EQ(watcher.failure_count(), 0u);
    EXPECT_TRUE(shell->events.empty());
}

// With owner changes reported, a text already read is not fetched again until a new owner takes
// the pasteboard; what the watcher does with each text stays the same.
TEST_F(Watcher, ReadsOnlyAfterANewOwnerOnceATextWasRead) {
    // A change count of 1 turns owner reporting on with the pasteboard's count at 0.
    pasteboard->changes = 1;
    pasteboard->set(FakePasteboard::text(link));
    watcher.poll_once();
    // The count still equals the one recorded at the read, so these five polls do not read.
    for (int i = 0; i < 5; ++i) watcher.poll_once();
    EXPECT_EQ(pasteboard->reads, 1);

    pasteboard->set(FakePasteboard::text(markdown));
    for (int i = 0; i < 3; ++i) watcher.poll_once();  // content changed without a new owner: unseen
    EXPECT_EQ(pasteboard->reads, 1);
    pasteboard->new_owner();  // the same or another owner takes the pasteboard again
    watcher.poll_once();
    watcher.poll_once();
    EXPECT_EQ(pasteboard->reads, 2);
    pasteboard->new_owner();  // a new owner with the same text: read, but no second detection
    watcher.poll_once();
    EXPECT_EQ(pasteboard->reads, 3);
    EXPECT_EQ(detections(), (std::vector<std::string>{link, markdown}));
}

// A failed read does not mark the owner's count as seen, so each of the 20 polls reads again; the
// log lines are those for counts 1 and 20.
TEST_F(Watcher, FailedReadsAreRepeatedAndCountedWhateverTheOwner) {
    pasteboard->changes = 1;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) poll({FakePasteboard::failure("busy")});
    auto lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(pasteboard->reads, 20);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(watcher.failure_count(), 20u);
}

// The first read moves the count from 0 to 1 while it runs, so the watcher must take the count
// before reading. The second poll then reads markdown and the third reads nothing, giving 2 reads
// and 2 detections.
TEST_F(Watcher, AnOwnerChangeDuringTheReadIsReadAgain) {
    pasteboard->changes = 1;
    pasteboard->set(FakePasteboard::text(link));
    pasteboard->probe = [&] {
        if (pasteboard->reads == 0) pasteboard->new_owner();
    };
    watcher.poll_once();
    pasteboard->set(FakePasteboard::text(markdown));
    watcher.poll_once();
    watcher.poll_once();
    EXPECT_EQ(pasteboard->reads, 2);
    EXPECT_EQ(detections(), (std::vector<std::string>{link, markdown}));
}

// ---- waiting while nothing can be new ----

TEST_F(Watcher, WaitBlocksUntilANewOwner) {
    // After one read at count 0, the waiter blocks inside the fake. await_blocked makes sure it
    // really blocked before new_owner wakes it, and waiting itself does not read.
    pasteboard->changes = 1;
    poll({FakePasteboard::text(link)});

    std::thread waiter([&] { watcher.wait_while_unchanged(); });
    const bool blocked = pasteboard->await_blocked(1);
    pasteboard->new_owner();
    waiter.join();
    EXPECT_TRUE(blocked);
    EXPECT_EQ(pasteboard->blocked_waits(), 1);
    EXPECT_EQ(pasteboard->reads, 1);
}

// Where a poll could find something the wait returns at once; a wait that would block is counted.
// Each answer comes with a new owner where owners are reported.
struct NoWaitCase {
    // Fields of each case; the names are used as test names.
    const char* name;
    bool changes_reported;
    std::vector<Answer> answers;
    // Whether a new owner arrives after the last poll and before the wait.
    bool new_owner_after;
};

class WatcherNoWait : public Watcher, public ::testing::WithParamInterface<NoWaitCase> {};

// With blocks false, a wait that finds the count unchanged still counts as blocked but returns at
// once, so zero blocked waits means the watcher never waited on an unchanged count.
TEST_P(WatcherNoWait, ReturnsAtOnce) {
    pasteboard->blocks = false;
    if (GetParam().changes_reported) pasteboard->changes = 1;
    ::testing::internal::CaptureStderr();
    for (const Answer& answer : GetParam().answers) {
        // A new owner before each poll makes sure each answer is actually read.
        if (GetParam().changes_reported) pasteboard->new_owner();
        poll({answer});
    }
    ::testing::internal::GetCapturedStderr();
    if (GetParam().new_owner_after) pasteboard->new_owner();

    watcher.wait_while_unchanged();
    EXPECT_EQ(pasteboard->blocked_waits(), 0);
}

// Cases with no wait: nothing has been read yet; changes are not reported; the last read failed;
// the owner changed since the read.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatcherNoWait,
    ::testing::Values(
        NoWaitCase{"before_the_first_read", true, {}, false},
        NoWaitCase{"changes_not_reported", false, {FakePasteboard::text(link)}, false},
        NoWaitCase{"after_a_failed_read", true, {FakePasteboard::text(link), FakePasteboard::failure("busy")}, false},
        NoWaitCase{"new_owner_since_the_read", true, {FakePasteboard::text(link)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty pasteboard or an image is read once per owner, as a text is.
TEST_F(Watcher, NoTextIsReadAgainOnlyAfterANewOwner) {
    // A read that finds no text also marks the count as seen, so five polls read once and the
    // following wait would block.
    pasteboard->blocks = false;
    pasteboard->changes = 1;
    for (int i = 0; i < 5; ++i) poll({image});
    EXPECT_EQ(pasteboard->reads, 1);
    watcher.wait_while_unchanged();
    EXPECT_EQ(pasteboard->blocked_waits(), 1);
    pasteboard->new_owner();
    poll({FakePasteboard::text(link)});
    EXPECT_EQ(pasteboard->reads, 2);
    EXPECT_EQ(detections(), std::vector<std::string>{link});
}

// Nothing can be new without a new owner, listening or not.
TEST_F(Watcher, ListeningOffWhileUnchangedStillWaits) {
    // Listening off does not stop the wait: the count is unchanged since the read, so the wait is
    // counted as blocked.
    pasteboard->blocks = false;
    pasteboard->changes = 1;
    poll({FakePasteboard::text(link)});
    settings->store(AppSettings{false, true});
    watcher.poll_once();
    watcher.wait_while_unchanged();
    EXPECT_EQ(pasteboard->blocked_waits(), 1);
}

// Offsets in ms from the start of the rhythm: when the waiter woke, and the read that follows.
struct BoundaryCase {
    // Milliseconds after start: when the waiter woke, and the expected time of the next read.
    int woke;
    int read;
};

class CycleBoundary : public ::testing::TestWithParam<BoundaryCase> {};

// The result is the first multiple of 500 ms after start that is not earlier than the wake time. A
// wake at start itself gives 500, 500 stays 500, 501 gives 1000 and 1700 gives 2000.
TEST_P(CycleBoundary, IsTheNextBoundaryOfTheRhythm) {
    using std::chrono::milliseconds;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(next_cycle_boundary(start, start + milliseconds(GetParam().woke)),
              start + milliseconds(GetParam().read));
}

INSTANTIATE_TEST_SUITE_P(Cases, CycleBoundary,
                         ::testing::Values(BoundaryCase{0, 500}, BoundaryCase{1, 500}, BoundaryCase{499, 500},
                                           BoundaryCase{500, 500}, BoundaryCase{501, 1000},
                                           BoundaryCase{1700, 2000}, BoundaryCase{60000, 60000}));

// A line is returned for failure 1 and for every multiple of 20, and nothing for other counts;
// over 1 to 100 that is six lines.
TEST(ReadFailureLine, CadenceOverALongRun) {
    std::vector<uint32_t> logged;
    for (uint32_t n = 1; n <= 100; ++n)
        if (read_failure_line(n, "e")) logged.push_back(n);
    EXPECT_EQ(logged, (std::vector<uint32_t>{1, 20, 40, 60, 80, 100}));
    EXPECT_EQ(read_failure_line(60, "e"), "[clipboard] 读取失败 (第60次): e");
}

// ---- the thread body ----

struct OpenFailureCase {
    // Whether the fake pasteboard is registered, and the single line expected on stderr.
    const char* name;
    bool registered;
    std::string line;
};

class WatchOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// watch_clipboard takes the pasteboard from the app's registry. A missing service or a failed open
// logs exactly one line and returns without reading.
TEST_P(WatchOpenFailure, LogsOnceAndEnds) {
    auto shell = std::make_shared<FakeShell>();
    auto registry = std::make_shared<TypeRegistry>();
    auto pasteboard = std::make_shared<FakePasteboard>();
    pasteboard->open_error = "cannot open display";
    // Unregistered in the no_service case, so open_error is never reached there.
    if (GetParam().registered) registry->put<Pasteboard>(pasteboard);
    ClipboardWatcherContext context{fake_app(shell, registry), std::make_shared<AppSettingsState>(),
                                    std::make_shared<ShareHostsState>(), std::make_shared<ClipboardState>()};

    ::testing::internal::CaptureStderr();
    watch_clipboard(context);  // returns instead of polling for ever
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().line + "\n");
    EXPECT_EQ(pasteboard->reads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchOpenFailure,
    ::testing::Values(OpenFailureCase{"no_service", false, "[clipboard] 初始化失败: no pasteboard service is registered"},
                      OpenFailureCase{"open_fails", true, "[clipboard] 初始化失败: cannot open display"}),
    [](const auto& info) { return std::string(info.param.name); });

// The probe records the time of each read. At the third read it signals the test and then waits on
// a promise that is never fulfilled, so the thread stays inside the fake.
TEST(WatchClipboard, SleepsFirstThenReadsAtMostEvery500Ms) {
    // The thread runs for the process's life; after three reads it parks in the fake for good.
    auto shell = std::make_shared<FakeShell>();
    auto registry = std::make_shared<TypeRegistry>();
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto times = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    auto three = std::make_shared<std::promise<void>>();
    // Never fulfilled; shared ownership keeps it, the probe's state and the fakes alive for the
    // thread after the test returns.
    auto park = std::make_shared<std::promise<void>>();
    pasteboard->probe = [times, three, park] {
        times->push_back(std::chrono::steady_clock::now());
        if (times->size() == 3) {
            three->set_value();
            park->get_future().wait();
        }
    };
    pasteboard->set(FakePasteboard::text(link));
    registry->put<Pasteboard>(pasteboard);
    auto clipboard = std::make_shared<ClipboardState>();
    ClipboardWatcherContext context{fake_app(shell, registry), std::make_shared<AppSettingsState>(),
                                    std::make_shared<ShareHostsState>(), clipboard};

    const auto start = std::chrono::steady_clock::now();
    // The thread is spawned with a copy of the context, so it keeps the registry and fake
    // pasteboard alive.
    ASSERT_TRUE(spawn_thread("clipboard-test", default_thread_stack, [context] { watch_clipboard(context); }));
    // Three reads at least 500 ms apart need about 1.5 s, so five seconds leaves room for a slow
    // machine.
    ASSERT_EQ(three->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    using std::chrono::milliseconds;
    auto ms = [](auto d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
    // Never early: the sleep comes before each read (how late a busy machine wakes is no fault).
    EXPECT_GE(ms((*times)[0] - start), 500);
    for (size_t i = 1; i < 3; ++i) EXPECT_GE(ms((*times)[i] - (*times)[i - 1]), 500);
    // The read result went through the normal path and was stored as a link.
    EXPECT_EQ(clipboard->lock_state(), (ClipboardEntry{link, ClipboardKind::Link}));
}

// With owner reporting on and blocking waits, the thread reads once and then blocks in
// wait_for_change until a new owner arrives.
TEST(WatchClipboard, ReadsAgainOnlyAfterANewOwner) {
    // The thread runs for the process's life; it is left waiting for a third owner.
    auto shell = std::make_shared<FakeShell>();
    auto registry = std::make_shared<TypeRegistry>();
    auto pasteboard = std::make_shared<FakePasteboard>();
    pasteboard->changes = 1;
    pasteboard->set(FakePasteboard::text(link));
    registry->put<Pasteboard>(pasteboard);
    ClipboardWatcherContext context{fake_app(shell, registry), std::make_shared<AppSettingsState>(),
                                    std::make_shared<ShareHostsState>(), std::make_shared<ClipboardState>()};
    ASSERT_TRUE(spawn_thread("clipboard-test", default_thread_stack, [context] { watch_clipboard(context); }));

    // The first blocked wait follows exactly one read.
    ASSERT_TRUE(pasteboard->await_blocked(1));
    EXPECT_EQ(pasteboard->reads, 1);
    // The answer is replaced before the owner changes, so the read the wakeup triggers finds
    // markdown.
    pasteboard->set(FakePasteboard::text(markdown));
    pasteboard->new_owner();
    ASSERT_TRUE(pasteboard->await_blocked(2));
    EXPECT_EQ(pasteboard->reads, 2);
    std::vector<std::string> kinds;
    // One event per read, in order, showing both the link and the markdown were detected.
    for (const auto& [event, payload] : shell->events) kinds.push_back(payload.at("kind").get<std::string>());
    EXPECT_EQ(kinds, (std::vector<std::string>{"link", "markdown"}));
}

}  // namespace
}  // namespace velmo
