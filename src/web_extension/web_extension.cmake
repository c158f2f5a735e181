# The web process extension that guards the pages' requests and gives back memory when a page asks
# (src/web_extension/). It is built as a module and carried inside the program, which writes it
# into a private folder at start: an update replaces the one executable, so program and extension
# never come apart, and nothing is looked up beside the executable. Included from the root
# CMakeLists.txt after the program's target.
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(velmo_page_guard MODULE src/web_extension/page_guard.cpp src/web_extension/request_guard.cpp
            src/web_extension/memory_release.cpp)
target_include_directories(velmo_page_guard PRIVATE src)
target_link_libraries(velmo_page_guard PRIVATE PkgConfig::WEB_EXTENSION)
# It runs inside WebKit's web process, which carries no sanitizer runtime.
target_compile_options(velmo_page_guard PRIVATE -Wall -Wextra -fno-sanitize=all)
target_link_options(velmo_page_guard PRIVATE -fno-sanitize=all -Wl,--strip-debug)
set(VELMO_PAGE_GUARD_FILE "${CMAKE_BINARY_DIR}/web-extension/velmo-page-guard.so")
set_target_properties(velmo_page_guard PROPERTIES PREFIX "" OUTPUT_NAME "velmo-page-guard"
                      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/web-extension")

configure_file(src/web_extension/page_guard_blob.S.in "${GEN_DIR}/page_guard_blob.S" @ONLY)
set_source_files_properties("${GEN_DIR}/page_guard_blob.S" PROPERTIES OBJECT_DEPENDS "${VELMO_PAGE_GUARD_FILE}")
target_sources(velmo-desktop PRIVATE "${GEN_DIR}/page_guard_blob.S")
add_dependencies(velmo-desktop velmo_page_guard)

# The address rules are tested natively.
target_sources(velmo_native_tests PRIVATE src/web_extension/request_guard.cpp)
