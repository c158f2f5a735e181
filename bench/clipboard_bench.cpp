// Clipboard watcher costs.
//   clipboard_bench classify [MiB]          time to classify each text against one floor: a memchr
//                                           pass for line ends over the AI answer of the same size
//   clipboard_bench idle SECONDS [--no-watcher | --sleep-only]
//                                           CPU time of a process that runs only the GTK main loop and
//                                           the watcher on the real pasteboard (needs DISPLAY)
#include <gtk/gtk.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clipboard/classify.h"
#include "clipboard/watcher.h"
#include "platform/gtk/main_thread.h"
#include "platform/gtk/pasteboard_gtk.h"
#include "platform/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `runs` wall-clock times of `fn`, in milliseconds.
double best_ms(int runs, const std::function<void()>& fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

volatile size_t sink;

// An AI answer: headings, bullets, numbered items, bold, tables, fences, links to unlisted hosts,
// Chinese prose; no listed share link, so every test runs to the end.
std::string answer_text(size_t bytes) {
    const std::string block =
        "## 第一部分：概述\n"
        "这是一段较长的中文说明文字，包含 **重点内容** 和一些普通的叙述，用来模拟模型的回答。\n"
        "- 要点一：参见 https://example.com/docs/page?id=42&ref=answer\n"
        "- 要点二：更多内容请看 https://developer.example.org/guide#section-3。\n"
        "1. 第一步，准备环境\n"
        "2. 第二步，运行命令\n"
        "| 列一 | 列二 | 列三 |\n"
        "|------|------|------|\n"
        "| a | b | c |\n"
        "```python\n"
        "def main():\n"
        "    print(\"hello\")  # a comment with * stars * and | pipes |\n"
        "```\n"
        "Plain English sentence with some words, numbers 12345 and punctuation; nothing else.\r\n"
        "\n";
    std::string text;
    text.reserve(bytes + block.size());
    while (text.size() < bytes) text += block;
    text.resize(bytes);
    return text;
}

size_t floor_pass(const std::string& text) {
    size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

// Best of `runs` of `fn` and of `floor_fn`, taken in turns, so that a change in the machine's load
// falls on both alike: {fn's best, floor_fn's best}, in milliseconds.
std::pair<double, double> best_in_turns(int runs, const std::function<void()>& fn, const std::function<void()>& floor_fn) {
    double best = 1e300, best_floor = 1e300;
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, best_ms(1, fn));
        best_floor = std::min(best_floor, best_ms(1, floor_fn));
    }
    return {best, best_floor};
}

// The ratio of every case is taken over the one floor, the memchr pass over the answer (measured
// in turns with the case): a pass over a text without line ends only measures memory bandwidth,
// which no classifier can come near.
void report(const char* name, const std::string& text, const std::string& answer, int runs) {
    const velmo::ShareHostSet hosts(velmo::default_share_hosts());
    double own = best_ms(runs, [&] { sink = floor_pass(text); });
    double link = best_ms(runs, [&] { sink = velmo::find_share_link(text, hosts).has_value(); });
    double signs = best_ms(runs, [&] { sink = size_t(velmo::count_markdown_signs(text)); });
    auto [whole, floor] = best_in_turns(
        runs, [&] { sink = velmo::classify_clipboard_text(text, hosts).has_value(); }, [&] { sink = floor_pass(answer); });
    std::printf("%-22s %6.1f MiB  own memchr %7.2f ms  link %7.2f ms  markdown %7.2f ms  classify %7.2f ms  floor %7.2f ms  ratio %5.2f\n",
                name, double(text.size()) / (1 << 20), own, link, signs, whole, floor, whole / floor);
}

int classify_bench(size_t mib) {
    const size_t bytes = mib << 20;
    const int runs = 15;
    const std::string answer = answer_text(bytes);
    std::printf("floor: one memchr('\\n') pass over the %.1f MiB answer, best of %d in turns with each case\n",
                double(bytes) / (1 << 20), runs);
    report("answer", answer, answer, runs);
    // Worst cases for the link test: one token of nested schemes; White_Space everywhere.
    std::string nested;
    while (nested.size() < bytes) nested += "https://";
    report("nested-https-token", nested, answer, runs);
    std::string spaced;
    while (spaced.size() < bytes) spaced += "https://x \u3000";
    report("short-links", spaced, answer, runs);
    // An unlisted host as long as a listed one: every link is looked up.
    std::string listed_length;
    while (listed_length.size() < bytes) listed_length += "https://chatglm.cm/";
    report("listed-length-hosts", listed_length, answer, runs);
    // The same with a new host each time: the last two letters count up.
    std::string counting;
    for (size_t i = 0; counting.size() < bytes; ++i)
        counting += "https://chatglx." + std::string{char('a' + i / 26 % 26), char('a' + i % 26)} + "/";
    report("listed-length-distinct", counting, answer, runs);
    // Hosts that differ from a listed one only in their middle bytes.
    std::string middle;
    while (middle.size() < bytes) middle += "https://yuanbao.xxxcent.com/";
    report("listed-ends-hosts", middle, answer, runs);
    // Links whose first byte after the host is not one that surely ends it: user information,
    // another byte inside the host, trailing marks, a wide White_Space.
    const auto repeated = [bytes](const std::string& link) {
        std::string text;
        while (text.size() < bytes) text += link;
        return text;
    };
    report("user-info", repeated("https://a@chatglm.cm/"), answer, runs);
    report("other-byte-in-user-info", repeated("https://a)@chatglm.cm/"), answer, runs);
    report("other-byte-in-host", repeated("https://chatglm_cm/"), answer, runs);
    report("trailing-marks", repeated("https://chatglm.cm)"), answer, runs);
    report("marks-then-space", repeated("https://chatglm.cm) "), answer, runs);
    report("wide-host", repeated("https://例子例.cn/"), answer, runs);
    report("wide-space-ends", repeated("https://chatglm.cm\u3000"), answer, runs);
    // Worst cases for the Markdown test and the token ends: long White_Space runs, "|" lines.
    report("white-space-runs", std::string(bytes / 2, ' ') + std::string(bytes / 2, '\t') + "x", answer, runs);
    std::string wide_spaces;
    while (wide_spaces.size() < bytes) wide_spaces += "\u3000";
    report("ideographic-spaces", "https://x" + wide_spaces, answer, runs);
    std::string blank_lines(bytes, '\n');
    report("blank-lines", blank_lines, answer, runs);
    std::string pipes;
    while (pipes.size() < bytes) pipes += "|\n||\n";
    report("pipe-lines", pipes, answer, runs);
    return 0;
}

// A shell without windows: the idle watcher never publishes.
class NullShell final : public velmo::Shell {
public:
    velmo::WindowRef find_window(std::string_view) override { return nullptr; }
    velmo::Result<velmo::WindowRef> create_window(const velmo::WindowSpec&) override {
        return velmo::make_error("no windows in the bench");
    }
    void emit_to_all(std::string_view, const velmo::Json&) override { ++emitted; }
    void emit_to(std::string_view, std::string_view, const velmo::Json&) override {}
    void run_on_main(std::function<void()> fn) override { velmo::gtk::run_on_main(std::move(fn)); }
    void run_on_main_sync(std::function<void()> fn) override { velmo::gtk::run_on_main_sync(fn); }
    bool on_main_thread() const override { return velmo::gtk::on_main_thread(); }
    void quit() override { gtk_main_quit(); }
    int emitted = 0;
};

// CPU time of all the process's threads, in ms, from the kernel's per-thread schedstat (time on
// the CPU in nanoseconds) rather than the 10 ms ticks of utime and stime.
double cpu_ms() {
    double total_ns = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::string path = std::string("/proc/self/task/") + entry->d_name + "/schedstat";
            if (FILE* file = std::fopen(path.c_str(), "r")) {
                unsigned long long on_cpu = 0;
                if (std::fscanf(file, "%llu", &on_cpu) == 1) total_ns += double(on_cpu);
                std::fclose(file);
            }
        }
        closedir(tasks);
    }
    return total_ns / 1e6;
}

enum class IdleMode { Watcher, NoWatcher, SleepOnly };

int idle_bench(int argc, char** argv, int seconds, IdleMode mode) {
    const bool watcher = mode == IdleMode::Watcher;
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    velmo::gtk::remember_main_thread();
    auto shell = std::make_shared<NullShell>();
    velmo::ApplicationHandle app(shell, std::make_shared<velmo::TypeRegistry>(), std::make_shared<velmo::TaskPool>(0));
    velmo::gtk::register_pasteboard_service(app);

    const double cpu_start = cpu_ms();
    if (watcher) {
        velmo::ClipboardWatcherContext context{app, std::make_shared<velmo::AppSettingsState>(),
                                               std::make_shared<velmo::ShareHostsState>(),
                                               std::make_shared<velmo::ClipboardState>()};
        auto started = velmo::spawn_thread("clipboard", velmo::default_thread_stack,
                                           [context] { velmo::watch_clipboard(context); });
        if (!started) return 1;
    } else if (mode == IdleMode::SleepOnly) {
        // The floor of any 500 ms poller: a thread that only wakes up.
        auto started = velmo::spawn_thread("sleeper", velmo::default_thread_stack, [] {
            for (;;) velmo::sleep_for(velmo::clipboard_poll_interval);
        });
        if (!started) return 1;
    }
    // The measured span starts 10 s in, after the first read (at 500 ms), which pays for loading the
    // selection code and, with 10 MiB on the pasteboard, for fetching the text once.
    struct Span {
        double cpu = 0;
        Clock::time_point wall;
        int seconds;
    } span{0, {}, seconds};
    g_timeout_add(
        10000, [](gpointer data) -> gboolean {
            auto* span = static_cast<Span*>(data);
            span->cpu = cpu_ms();
            span->wall = Clock::now();
            g_timeout_add_seconds(
                guint(span->seconds), [](gpointer) -> gboolean {
                    gtk_main_quit();
                    return G_SOURCE_REMOVE;
                },
                nullptr);
            return G_SOURCE_REMOVE;
        },
        &span);
    gtk_main();
    const double cpu = cpu_ms() - span.cpu;
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - span.wall).count();
    std::printf("first 10 s %.1f ms CPU; ", span.cpu - cpu_start);
    std::printf("idle %s: %.0f s wall, CPU %.1f ms = %.4f %% of one core, %.1f us per 500 ms, %d detections\n",
                watcher ? "with watcher" : mode == IdleMode::SleepOnly ? "sleep-only thread" : "without watcher", wall / 1000, cpu, 100 * cpu / wall,
                1000 * cpu / (wall / 500), shell->emitted);
    std::fflush(stdout);
    _exit(0);  // the watcher thread is detached and runs for the process's life
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "classify") == 0)
        return classify_bench(argc >= 3 ? size_t(std::atoi(argv[2])) : 10);
    if (argc >= 3 && std::strcmp(argv[1], "idle") == 0) {
        IdleMode mode = IdleMode::Watcher;
        if (argc >= 4 && std::strcmp(argv[3], "--no-watcher") == 0) mode = IdleMode::NoWatcher;
        if (argc >= 4 && std::strcmp(argv[3], "--sleep-only") == 0) mode = IdleMode::SleepOnly;
        return idle_bench(1, argv, std::atoi(argv[2]), mode);
    }
    std::fprintf(stderr, "usage: %s classify [MiB] | idle SECONDS [--no-watcher | --sleep-only]\n", argv[0]);
    return 2;
}
