# A build configured without options is a release build: its generated configuration says so, and
# the program then ignores --automation. Run by ctest with SOURCE_DIR and WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -DVELMO_DIST_DIR=${WORK_DIR}/dist
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring a release build failed: ${errors}")
endif()
file(READ "${WORK_DIR}/generated/app_config.h" generated)
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT generated MATCHES "inline constexpr bool test_build = false;")
  message(FATAL_ERROR "a default configuration is not a release build")
endif()
