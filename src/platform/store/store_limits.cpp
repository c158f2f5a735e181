/*
 * Measures a JSON value against the store's bounds without building its text. nesting_depth walks
 * the value with an explicit stack. saved_length runs nlohmann's serializer into a sink that only
 * counts bytes and aborts once past the limit. check_storable runs the depth check first, because
 * saved_length expects a bounded depth, and then the length check. store_text writes with the same
 * indent and error handling, so the counted length matches the bytes that are saved.
 */
#include "platform/store/store_limits.h"

#include <utility>
#include <vector>

namespace velmo {

namespace {

constexpr int indent_step = 2;

// Thrown only by CountingOutput::add and caught only in saved_length; unwinding out of the
// serializer is what stops the count early.
struct LimitReached {};

// Counts what the serializer writes and stops it once past the limit.
class CountingOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit CountingOutput(size_t limit) : m_limit(limit) {}
    void write_character(char) override { add(1); }
    void write_characters(const char*, std::size_t length) override { add(length); }
    size_t count() const { return m_count; }

private:
    // The count can pass the limit by at most one write's length before the throw.
    void add(size_t length) {
        m_count += length;
        if (m_count > m_limit) throw LimitReached{};
    }
    size_t m_limit;
    size_t m_count = 0;
};

}  // namespace

// For [[1],2] the root at depth 0 sets deepest to 1, [1] at depth 1 sets it to 2, and the scalars
// are skipped, so the result is 2; the walk returns as soon as deepest exceeds stop_after.
size_t nesting_depth(const Json& value, size_t stop_after) {
    size_t deepest = 0;
    std::vector<std::pair<const Json*, size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > stop_after) return deepest;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

size_t saved_length(const Json& value, size_t limit, unsigned indent) {
    auto output = std::make_shared<CountingOutput>(limit);
    // The replace handler substitutes invalid UTF-8 instead of throwing, the same as store_text,
    // so both agree on length.
    nlohmann::detail::serializer<Json> serializer(output, ' ', Json::error_handler_t::replace);
    try {
        // Pretty-printed with non-ASCII kept; with indent 2 the value is measured as if it sat
        // under a key of the top-level object.
        serializer.dump(value, true, false, indent_step, indent);
    } catch (const LimitReached&) {
        // Returning limit + 1 is enough to tell the caller the value is too large.
        return limit + 1;
    }
    return output->count();
}

Result<void> check_storable(const Json& value) {
    if (nesting_depth(value, max_value_depth) > max_value_depth)
        return make_error("the value nests deeper than " + std::to_string(max_value_depth) + " levels");
    // Under a key, the value is written one level in.
    if (saved_length(value, max_store_file, indent_step) > max_store_file)
        return make_error("the value is too large for a store");
    return {};
}

// Uses the same indent, ensure_ascii and error handler as saved_length, so check_storable's limit
// applies to this exact text.
std::string store_text(const Json& values) { return values.dump(indent_step, ' ', false, Json::error_handler_t::replace); }

}  // namespace velmo
