# Build-time values of the mongosh installer: the vendor's download host and
# the SHA-256 digests of the four mongosh 2.4.0 archives. A release build sets
# the digests (see README.md, "Release settings"); an empty one makes the
# installer refuse that archive.
set(TARNWICK_MONGOSH_DOWNLOAD_HOST "https://downloads.mongodb.com" CACHE STRING "Scheme and host the mongosh archives are downloaded from")
set(TARNWICK_MONGOSH_SHA256_DARWIN_X64 "" CACHE STRING "SHA-256 of mongosh-2.4.0-darwin-x64.zip")
set(TARNWICK_MONGOSH_SHA256_DARWIN_ARM64 "" CACHE STRING "SHA-256 of mongosh-2.4.0-darwin-arm64.zip")
set(TARNWICK_MONGOSH_SHA256_WIN32_X64 "" CACHE STRING "SHA-256 of mongosh-2.4.0-win32-x64.zip")
set(TARNWICK_MONGOSH_SHA256_LINUX_X64 "" CACHE STRING "SHA-256 of mongosh-2.4.0-linux-x64.tgz")

if(NOT TARNWICK_MONGOSH_DOWNLOAD_HOST MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "TARNWICK_MONGOSH_DOWNLOAD_HOST must be https://host[:port], not '${TARNWICK_MONGOSH_DOWNLOAD_HOST}'")
endif()
foreach(platform DARWIN_X64 DARWIN_ARM64 WIN32_X64 LINUX_X64)
  set(digest "${TARNWICK_MONGOSH_SHA256_${platform}}")
  if(digest STREQUAL "")
    message(STATUS "mongosh: no SHA-256 for ${platform}; the in-app install of that archive is refused")
  elseif(NOT digest MATCHES "^[0-9a-fA-F]+$" OR NOT digest MATCHES "^................................................................$")
    message(FATAL_ERROR "TARNWICK_MONGOSH_SHA256_${platform} must be 64 hexadecimal characters")
  endif()
  string(TOLOWER "${digest}" MONGOSH_SHA256_${platform})
endforeach()
set(MONGOSH_HOST "${TARNWICK_MONGOSH_DOWNLOAD_HOST}")

set(mongosh_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/mongosh_urls.json.in ${mongosh_generated}/mongosh_urls.json @ONLY)
file(READ ${mongosh_generated}/mongosh_urls.json MONGOSH_URLS_JSON_TEXT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/mongosh_urls_json.h.in ${mongosh_generated}/shell_module/mongosh_urls_json.h @ONLY)
