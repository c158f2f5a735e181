// Benchmark of save_downloaded_file with a document arriving as the front end sends it: a bridge
// message whose `bytes` is a JSON array of numbers.
//   bench_save_downloaded_file generate MESSAGE_FILE RAW_FILE MIB
//   bench_save_downloaded_file save MESSAGE_FILE OUT_DIR
//   bench_save_downloaded_file floor MESSAGE_FILE
// `save` does what the program does with the message: decode it like the bridge (one streaming
// pass, the bytes straight into a byte buffer), then write the file through the dispatcher. `floor`
// is one SAX parse of the same text with a handler that keeps nothing. Phase times go to
// standard error.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "lib/commands/dispatch.h"
#include "platform/bridge_message.h"
#include "platform/app_handle.h"

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

// The dispatcher needs an application; saving uses no window, event or task.
class NoShell final : public Shell {
public:
    WindowRef find_window(std::string_view) override { return nullptr; }
    Result<WindowRef> create_window(const WindowSpec&) override { return make_error("no windows"); }
    void emit_to_all(std::string_view, const Json&) override {}
    void emit_to(std::string_view, std::string_view, const Json&) override {}
    void run_on_main(std::function<void()> fn) override { fn(); }
    void run_on_main_sync(std::function<void()> fn) override { fn(); }
    bool on_main_thread() const override { return true; }
    void quit() override {}
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int generate(const char* message_file, const char* raw_file, long mib) {
    std::mt19937 random(20240601);
    std::string bytes(size_t(mib) * 1024 * 1024, '\0');
    for (auto& byte : bytes) byte = char(random() & 0xFF);
    std::ofstream(raw_file, std::ios::binary) << bytes;
    // The shape JSON.stringify gives `{id, cmd, args}` on the page.
    std::ofstream message(message_file, std::ios::binary);
    message << R"({"id":1,"cmd":"save_downloaded_file","args":{"fileName":"bench.bin","bytes":[)";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) message << ',';
        message << unsigned(static_cast<unsigned char>(bytes[i]));
    }
    message << R"(],"downloadDir":null}})";
    return message ? 0 : 1;
}

int save(const char* message_file, const char* out_dir) {
    auto start = Clock::now();
    std::string text;
    {
        std::ifstream file(message_file, std::ios::binary | std::ios::ate);
        text.resize(size_t(file.tellg()));
        file.seekg(0);
        file.read(text.data(), std::streamsize(text.size()));
    }
    const double read_ms = ms_since(start);
    const long rss_message = peak_rss_kib();

    // As the bridge does: decode the message, build the call, dispatch it.
    auto parse_start = Clock::now();
    auto decoded = decode_bridge_message(text, is_byte_argument);
    if (auto* failure = std::get_if<BridgeDecodeFailure>(&decoded))
        return std::fprintf(stderr, "refused: %s\n", failure->text.c_str()), 1;
    BridgeMessage message = std::move(std::get<BridgeMessage>(decoded));
    const double parse_ms = ms_since(parse_start);
    const long rss_parsed = peak_rss_kib();

    ApplicationHandle app(std::make_shared<NoShell>(), std::make_shared<TypeRegistry>(), std::make_shared<TaskPool>(0));
    Json reply;
    ReplyChannel channel(message.id, [&](const Json& m) { reply = m; });
    CommandCall call{std::move(message.cmd), std::move(message.args), std::move(message.raw_payload), {}, channel,
                     std::move(message.byte_args)};
    auto save_start = Clock::now();
    (*call.args)["downloadDir"] = out_dir;
    dispatch_command(app, call);
    const double save_ms = ms_since(save_start);
    if (!reply.value("ok", false)) return std::fprintf(stderr, "save failed: %s\n", reply.dump().c_str()), 1;

    const std::string saved = reply["value"]["path"];
    const long rss_saved = peak_rss_kib();
    auto release_start = Clock::now();
    call = CommandCall{"", std::nullopt, {}, {}, channel};
    std::fprintf(stderr,
                 "read %.1f ms (peak %ld KiB), decode %.1f ms (peak %ld KiB), write %.1f ms (peak %ld KiB), "
                 "release %.1f ms, total %.1f ms, peak %ld KiB; saved %s\n",
                 read_ms, rss_message, parse_ms, rss_parsed, save_ms, rss_saved, ms_since(release_start),
                 ms_since(start), peak_rss_kib(), saved.c_str());
    return 0;
}

// Keeps nothing: the cost of reading the text once as JSON.
struct NullHandler {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(size_t) { return true; }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

int floor(const char* message_file) {
    std::string text;
    {
        std::ifstream file(message_file, std::ios::binary | std::ios::ate);
        text.resize(size_t(file.tellg()));
        file.seekg(0);
        file.read(text.data(), std::streamsize(text.size()));
    }
    auto start = Clock::now();
    NullHandler handler;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &handler);
    std::fprintf(stderr, "sax parse %.1f ms%s\n", ms_since(start), ok ? "" : " (not JSON)");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 5) return generate(argv[2], argv[3], std::atol(argv[4]));
    if (mode == "save" && argc == 4) return save(argv[2], argv[3]);
    if (mode == "floor" && argc == 3) return floor(argv[2]);
    std::fprintf(stderr, "usage: %s generate MESSAGE RAW MIB | save MESSAGE OUT_DIR | floor MESSAGE\n", argv[0]);
    return 2;
}
