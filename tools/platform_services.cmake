# The access policy and the front end's platform services. Included at the end of the root
# CMakeLists.txt, after the targets it extends.

# The access policy, resolved from config/ at build time into a source of the core.
add_executable(resolve_access_policy tools/resolve_access_policy.cpp src/platform/policy/policy_resolver.cpp)
target_include_directories(resolve_access_policy PRIVATE src)
target_link_libraries(resolve_access_policy PRIVATE nlohmann_json::nlohmann_json)
file(GLOB VELMO_POLICY_FILES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/config/capabilities/*.json"
  "${CMAKE_SOURCE_DIR}/config/permissions/*.json"
  "${CMAKE_SOURCE_DIR}/config/program-permissions/*.json")
add_custom_command(
  OUTPUT "${GEN_DIR}/access_policy_table.cpp"
  COMMAND resolve_access_policy --config "${CMAKE_SOURCE_DIR}/config" --out "${GEN_DIR}/access_policy_table.cpp"
    --host "service_host=${VELMO_SERVICE_ORIGIN}"
    --host "file_host_1=${VELMO_FILE_HOST_1}"
    --host "file_host_2=${VELMO_FILE_HOST_2}"
  # app_config.h changes with the deployment hosts, so a new host resolves the policy again.
  DEPENDS resolve_access_policy ${VELMO_POLICY_FILES} "${GEN_DIR}/app_config.h"
  COMMENT "Resolving the access policy")
target_sources(velmo_core PRIVATE "${GEN_DIR}/access_policy_table.cpp")

# The URL opener's page script, carried as a string.
file(READ "${CMAKE_SOURCE_DIR}/src/platform/opener/link_click.js" VELMO_LINK_CLICK_SCRIPT)
configure_file(src/platform/opener/link_click_script.h.in "${GEN_DIR}/link_click_script.h" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/opener/link_click.js")

# The HTTP client's tests run a loopback TLS server.
find_package(OpenSSL REQUIRED)
target_link_libraries(velmo_native_tests PRIVATE OpenSSL::SSL OpenSSL::Crypto)
# The policy tests read the catalogue itself as well as the resolved policy.
target_compile_definitions(velmo_native_tests PRIVATE VELMO_POLICY_CONFIG_DIR="${CMAKE_SOURCE_DIR}/config")

# The pages' content security policy, from the table in config/app.json, as the header text the
# application scheme sends (tools/content_security_policy.mjs builds the same text for the page).
string(JSON VELMO_CSP_COUNT LENGTH "${VELMO_APP_JSON}" app security csp directives)
math(EXPR VELMO_CSP_LAST "${VELMO_CSP_COUNT} - 1")
set(VELMO_CONTENT_SECURITY_POLICY "")
foreach(index RANGE ${VELMO_CSP_LAST})
  string(JSON directive GET "${VELMO_APP_JSON}" app security csp directives ${index} name)
  string(JSON source_count LENGTH "${VELMO_APP_JSON}" app security csp directives ${index} sources)
  math(EXPR source_last "${source_count} - 1")
  foreach(source_index RANGE ${source_last})
    string(JSON source GET "${VELMO_APP_JSON}" app security csp directives ${index} sources ${source_index})
    string(REPLACE "{service}" "${VELMO_SERVICE_ORIGIN}" source "${source}")
    string(REPLACE "{file1}" "${VELMO_FILE_HOST_1}" source "${source}")
    string(REPLACE "{file2}" "${VELMO_FILE_HOST_2}" source "${source}")
    string(APPEND directive " ${source}")
  endforeach()
  if(index GREATER 0)
    string(APPEND VELMO_CONTENT_SECURITY_POLICY "; ")
  endif()
  string(APPEND VELMO_CONTENT_SECURITY_POLICY "${directive}")
endforeach()
configure_file(src/platform/content_security_policy.h.in "${GEN_DIR}/content_security_policy.h" @ONLY)
