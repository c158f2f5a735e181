# Each tests/fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput. With VELMO_FUZZ it becomes a
# libFuzzer program (`make fuzz`); otherwise a replay program that ctest runs over the target's seed
# corpus (corpus/<name>) and every crash input ever found (crashes/<name>), so the normal suite
# needs no clang. `native_checks` is what the sanitized build of `make test` builds.
set(VELMO_FUZZ_TARGETS asset_path bridge_message url_scope store_name clipboard_classify)
set(VELMO_FUZZ_DIR "${CMAKE_SOURCE_DIR}/tests/fuzz")
add_custom_target(native_checks DEPENDS velmo_native_tests)
add_custom_target(fuzz_targets)

foreach(name IN LISTS VELMO_FUZZ_TARGETS)
  set(target "fuzz_${name}")
  add_executable(${target} "${VELMO_FUZZ_DIR}/${name}_fuzz.cpp" tests/native/test_assets_table.cpp)
  target_include_directories(${target} PRIVATE "${VELMO_FUZZ_DIR}")
  target_link_libraries(${target} PRIVATE velmo_core)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  add_dependencies(fuzz_targets ${target})
  if(VELMO_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${target} PRIVATE "${VELMO_FUZZ_DIR}/replay_main.cpp")
    add_dependencies(native_checks ${target})
    add_test(NAME fuzz_replay.${name}
             COMMAND ${target} "${VELMO_FUZZ_DIR}/corpus/${name}" "${VELMO_FUZZ_DIR}/crashes/${name}")
  endif()
endforeach()
target_sources(fuzz_bridge_message PRIVATE "${VELMO_FUZZ_DIR}/bridge_message_entry.cpp")
