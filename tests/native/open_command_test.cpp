// open_path and reveal_path against the real system opener, with a recording stand-in "xdg-open"
// first on the search path and, for reveal, a stand-in file manager on a private session bus.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "fakes/fake_app_shell.h"
#include "fakes/test_support.h"
#include "lib/commands/dispatch.h"
#include "platform/posix/open_command.h"

namespace velmo {
namespace {

using fakes::ScopedEnv;
using fakes::TempDir;

// Arguments as the stand-in received them, NUL-separated per call, one call per line of counts.
struct StandIn {
    // Each fixture gets its own temporary folder, so the record and counts files start empty for
    // every test.
    TempDir dir;
    // The script appends every argument followed by a NUL byte, so the arguments of several runs
    // form one stream in call order.
    std::string record = dir / "args";
    // One line per run holding the argument count, so "1\n" means exactly one run that got one
    // argument.
    std::string counts = dir / "counts";

    // `tail` runs after the arguments are recorded (decides the exit).
    void install(const std::string& tail = "exit 0") {
        std::filesystem::create_directories(dir / "bin");
        const std::string script = dir / "bin/xdg-open";
        // Each path is single-quoted and the loop goes over "$@", so arguments are recorded byte
        // for byte; the tail line runs last and decides the exit status the opener sees.
        fakes::write_file(script, "#!/bin/sh\n"
                                  "echo \"$#\" >> '" + counts + "'\n"
                                  "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + record + "'; done\n" +
                                      tail + "\n");
        ::chmod(script.c_str(), 0755);
    }
    std::string path_value() const { return dir / "bin"; }
    std::vector<std::string> arguments() const {
        std::vector<std::string> out;
        std::string text = fakes::read_file(record);
        // Splits at each NUL; this relies on every recorded argument ending in a NUL, which the
        // script's printf always writes.
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\0', start);
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    std::string calls() const { return fakes::read_file(counts); }
};

struct OpenFixture {
    StandIn stand_in;
    fakes::FakeApp app{0};
    // A pointer because PATH can only be built after install has created the bin folder in the
    // constructor body.
    std::unique_ptr<ScopedEnv> path;
    // No file manager unless a test starts one.
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
    ScopedEnv display{"DISPLAY", std::nullopt};

    explicit OpenFixture(const std::string& tail = "exit 0") {
        stand_in.install(tail);
        path = std::make_unique<ScopedEnv>("PATH", stand_in.path_value() + ":/usr/bin:/bin");
        app.registry->put<SystemOpener>(make_system_opener());
    }
    Json call(const char* command, const std::string& target) {
        auto captured = fakes::make_call(command, Json{{"path", target}});
        EXPECT_TRUE(dispatch_command(app.handle, captured.call));
        // A missing reply becomes a null Json, so the checks fail instead of reading an empty
        // optional.
        return captured.reply_within(std::chrono::seconds(20)).value_or(Json());
    }
};

const std::string hostile = "a b; rm -rf x $(id) `id` \"q\" 'q' \\n\n*?|&>< %u";

TEST(OpenPath, HandsThePathOverAsOneArgumentWithoutAShell) {
    // A fresh fixture per target, so counts and arguments hold this call alone.
    for (const std::string& target : {hostile, std::string("/tmp/report (1).docx"), std::string("https://a.test/?x=1&y=$HOME")}) {
        OpenFixture fixture;
        Json reply = fixture.call("open_path", target);
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["value"], nullptr);
        EXPECT_EQ(fixture.stand_in.calls(), "1\n");
        EXPECT_EQ(fixture.stand_in.arguments(), std::vector<std::string>{target});
    }
}

TEST(OpenPath, ALeadingDashIsNeverReadAsAnOption) {
    OpenFixture fixture;
    EXPECT_EQ(fixture.call("open_path", "--help")["ok"], true);
    // The opener passes "./--help", so xdg-open can only read it as a file.
    EXPECT_EQ(fixture.stand_in.arguments(), std::vector<std::string>{"./--help"});
}

TEST(OpenPath, UnsuccessfulEndsGiveTheFixedTexts) {
    // One tail exits with status 4, the other kills the script with SIGTERM; a non-zero exit and a
    // death by signal must both give the same fixed texts.
    for (const char* tail : {"exit 4", "kill -TERM $$"}) {
        OpenFixture fixture(tail);
        EXPECT_EQ(fixture.call("open_path", "/no/such/file")["error"], "打开文件失败") << tail;
        TempDir exists;
        // No file manager answers on the unreachable bus, so reveal_path falls back to the same
        // script and fails the same way.
        EXPECT_EQ(fixture.call("reveal_path", exists.path())["error"], "打开所在文件夹失败") << tail;
    }
}

TEST(OpenPath, ACommandThatCannotStartGivesTheSystemsText) {
    OpenFixture fixture;
    {
        // With PATH holding only a missing folder, starting xdg-open fails with ENOENT and its
        // system text is reported; the old PATH returns when the block ends.
        ScopedEnv empty_path("PATH", fixture.stand_in.dir / "nowhere");
        EXPECT_EQ(fixture.call("open_path", "/x")["error"], "No such file or directory");
        TempDir exists;
        EXPECT_EQ(fixture.call("reveal_path", exists.path())["error"], "No such file or directory");
    }
    if (::geteuid() != 0) {  // root may run anything
        ::chmod((fixture.stand_in.dir / "bin/xdg-open").c_str(), 0644);
        // Without the execute bit the script cannot start, giving EACCES's text.
        EXPECT_EQ(fixture.call("open_path", "/x")["error"], "Permission denied");
    }
}

TEST(OpenPath, TheChildGetsNoExtraDescriptorsAndDefaultSignals) {
    // This process ignores SIGPIPE like the program does, and holds a descriptor open across exec.
    auto* previous = ::signal(SIGPIPE, SIG_IGN);
    TempDir scratch;
    // Opened without O_CLOEXEC, so the child would inherit it unless the opener closes extra
    // descriptors.
    int held = ::open((scratch / "held").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(held, 3);
    // SigIgn is a hex mask with signal N at bit N-1; SIGPIPE, 13, is bit 12, the fourth digit from
    // the right, so a non-zero digit there exits 5. A visible held descriptor exits 6.
    OpenFixture fixture("grep -q '^SigIgn:.*[1-9a-f].\\{3\\}$' /proc/$$/status && exit 5\n"
                        "[ -e /proc/$$/fd/" + std::to_string(held) + " ] && exit 6\nexit 0");
    // The call runs while the descriptor is open and SIGPIPE ignored; both are restored only
    // afterwards.
    Json reply = fixture.call("open_path", "/x");
    ::close(held);
    ::signal(SIGPIPE, previous);
    EXPECT_EQ(reply["ok"], true) << reply.dump();
}

TEST(RevealPath, WithoutAFileManagerOpensTheContainingFolder) {
    OpenFixture fixture;
    TempDir root;
    const std::string folder = root / hostile;
    std::filesystem::create_directories(folder);
    fakes::write_file(folder + "/report.docx", "x");
    EXPECT_EQ(fixture.call("reveal_path", folder + "/report.docx")["value"], nullptr);
    // A trailing slash names the folder itself, so its parent, root, is what gets opened.
    EXPECT_EQ(fixture.call("reveal_path", folder + "/")["value"], nullptr);
    // Both calls append to one record: the file's folder first, then root.
    EXPECT_EQ(fixture.stand_in.arguments(), (std::vector<std::string>{folder, root.path()}));
}

TEST(RevealPath, AMissingPathFailsWithoutStartingAnything) {
    OpenFixture fixture;
    EXPECT_EQ(fixture.call("reveal_path", "/no/such/report.docx")["error"], "打开所在文件夹失败");
    EXPECT_EQ(fixture.call("reveal_path", "")["error"], "打开所在文件夹失败");
    // An empty counts record shows the script never ran for either the missing or the empty path.
    EXPECT_EQ(fixture.stand_in.calls(), "");
}

// A private session bus with a stand-in org.freedesktop.FileManager1 that records ShowItems.
class FakeFileManager {
public:
    FakeFileManager() {
        // --fork lets the daemon detach so pclose returns; the address and then the pid arrive
        // each on its own line.
        FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        char line[512];
        if (daemon && std::fgets(line, sizeof line, daemon)) m_address = std::string(line, std::strcspn(line, "\n"));
        if (daemon && std::fgets(line, sizeof line, daemon)) m_daemon = std::atoi(line);
        if (daemon) ::pclose(daemon);
        // Without an address m_ready stays false and no thread starts.
        if (m_address.empty()) return;
        std::promise<bool> owned;
        // The promise is a local taken by reference; get() below blocks until serve sets it, which
        // is serve's last use of it.
        m_thread = std::thread([this, &owned] { serve(owned); });
        m_ready = owned.get_future().get();
    }
    ~FakeFileManager() {
        // Quitting the loop lets serve leave g_main_loop_run and free its objects before the join.
        if (m_loop) g_main_loop_quit(m_loop);
        if (m_thread.joinable()) m_thread.join();
        // The forked daemon outlives the popen, so it is ended by its pid.
        if (m_daemon > 0) ::kill(m_daemon, SIGTERM);
    }
    bool ready() const { return m_ready; }
    const std::string& address() const { return m_address; }
    // Returns a copy under the lock, since the handler appends from the serving thread.
    std::vector<std::string> shown() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    void serve(std::promise<bool>& owned) {
        GMainContext* context = g_main_context_new();
        // As this thread's default context, it receives the connection's method calls, so they run
        // in this thread's loop.
        g_main_context_push_thread_default(context);
        m_loop = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        static const char* xml =
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
            "</method></interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        // The lambda captures nothing, so it converts to the C callback; self is the this pointer
        // given at registration.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                g_autoptr(GVariantIter) uris = nullptr;
                const gchar* startup = nullptr;
                // Borrows the startup id and gets an iterator over the URIs, which g_autoptr
                // frees.
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri;
                auto* manager = static_cast<FakeFileManager*>(self);
                std::lock_guard lock(manager->m_mutex);
                while (g_variant_iter_next(uris, "&s", &uri)) manager->m_shown.push_back(uri);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        // The object is registered before the name is requested, so a caller that finds the name
        // also finds the object.
        bool ok = bus && g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                           &vtable, this, nullptr, nullptr) > 0;
        if (ok) {
            g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            ok = reply != nullptr;
        }
        // Releases the constructor; ShowItems calls are then served until the destructor quits the
        // loop.
        owned.set_value(ok);
        if (ok) g_main_loop_run(m_loop);
        g_dbus_node_info_unref(node);
        if (bus) g_object_unref(bus);
        g_main_context_pop_thread_default(context);
        g_main_loop_unref(m_loop);
        g_main_context_unref(context);
    }

    std::string m_address;
    pid_t m_daemon = 0;
    std::thread m_thread;
    GMainLoop* m_loop = nullptr;
    bool m_ready = false;
    std::mutex m_mutex;
    std::vector<std::string> m_shown;
};

TEST(RevealPath, ShowsTheItemThroughTheFileManagerInterface) {
    FakeFileManager manager;
    ASSERT_TRUE(manager.ready()) << "no private session bus";
    OpenFixture fixture;
    // Declared after the fixture, this overrides its unreachable bus address and is restored
    // first.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", manager.address());
    TempDir root;
    // A space, # and % all need escaping in a file URI, so the expected URI comes from GLib.
    const std::string file = root / "a b#%.docx";
    fakes::write_file(file, "x");
    EXPECT_EQ(fixture.call("reveal_path", file)["value"], nullptr);
    g_autofree gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.shown(), std::vector<std::string>{uri});
    EXPECT_EQ(fixture.stand_in.calls(), "");  // the open command was not needed
}

}  // namespace
}  // namespace velmo
