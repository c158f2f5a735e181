/*
 * Builds one PEM text for libcurl. It starts with the system bundle, when a throwaway curl handle
 * reports its path and that file can be read, then a newline and the extra authority file.
 */
#include "platform/net/trust_bundle.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace velmo {

namespace {

Result<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Result<std::string> trust_bundle(const std::string& extra_ca_file) {
    std::string bundle;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), &curl_easy_cleanup);
    char* system_bundle = nullptr;
    if (probe) curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &system_bundle);
    if (system_bundle)
        if (auto system = read_file(system_bundle)) bundle = system.value() + "\n";
    auto extra = read_file(extra_ca_file);
    if (!extra) return extra.error();
    return bundle + extra.value();
}

}  // namespace velmo
