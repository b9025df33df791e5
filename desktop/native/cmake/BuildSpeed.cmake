# How long a fresh build takes matters most on a small CI machine, which builds
# four trees from nothing (test, two sanitizer trees, release).
#
# Unity batches: the headers (GTK, WebKit, nlohmann/json, GoogleTest) are parsed
# once per batch instead of once per source. A source that cannot share its unit
# says so with SKIP_UNITY_BUILD_INCLUSION; names in anonymous namespaces must
# differ between the sources of one target.
set(CMAKE_UNITY_BUILD ${TARNWICK_UNITY_BUILD})

# lld links the test programs (each a few hundred MB of objects with debug
# information) several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TARNWICK_HAVE_LLD)
if(TARNWICK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers (TARNWICK_PRECOMPILED_HEADERS, for the trees the test
# command builds once from nothing): the standard library, GLib, nlohmann/json
# and GoogleTest are parsed once per tree into one header that every C++ target
# reuses, instead of once per unit. Off by default: a compiler cache cannot
# store units that use a precompiled header, and it serves day-to-day builds
# better. The reused header must be built with the same code-generation flags
# as its users, which holds within a tree (the sanitizer flags are global).
option(TARNWICK_PRECOMPILED_HEADERS "Parse the common headers once per tree (fresh one-off builds)" OFF)
set(tarnwick_precompiled_headers
  <algorithm> <array> <atomic> <charconv> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <expected> <filesystem> <fstream> <functional> <future> <map> <memory> <mutex>
  <optional> <set> <span> <sstream> <string> <string_view> <system_error> <thread> <utility> <variant>
  <vector> <glib.h> <gio/gio.h> <nlohmann/json.hpp> <gtest/gtest.h> <gmock/gmock.h>)
if(TARNWICK_PRECOMPILED_HEADERS)
  # GoogleTest's targets define it for their users, and the header may only be
  # used where every macro it was built with is defined the same way.
  add_compile_definitions(GTEST_HAS_PTHREAD=1)
endif()

# tarnwick_targets_under(<dir> <out>): the targets defined in <dir> and below it.
function(tarnwick_targets_under dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tarnwick_targets_under(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tarnwick_share_precompiled_headers(<dir>): every C++ target under <dir>
# reuses one of two precompiled headers: -Wpedantic changes the predefined
# macros, so the GTK-side targets, built without it, get one of their own
# (with GTK and WebKit in it). Called once all targets exist.
function(tarnwick_share_precompiled_headers dir)
  if(NOT TARNWICK_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET tarnwick_pch)
    find_package(GTest REQUIRED)
    file(WRITE ${CMAKE_BINARY_DIR}/tarnwick_pch.cpp "// Holds one of the tree's precompiled headers.\n")
    foreach(holder tarnwick_pch tarnwick_pch_gtk)
      add_library(${holder} STATIC ${CMAKE_BINARY_DIR}/tarnwick_pch.cpp)
      target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json PkgConfig::GIO
        Threads::Threads)
    endforeach()
    target_compile_options(tarnwick_pch PRIVATE -Wpedantic)
    target_precompile_headers(tarnwick_pch PRIVATE ${tarnwick_precompiled_headers})
    target_link_libraries(tarnwick_pch_gtk PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
    target_precompile_headers(tarnwick_pch_gtk PRIVATE ${tarnwick_precompiled_headers} <gtk/gtk.h> <webkit2/webkit2.h>)
  endif()
  tarnwick_targets_under(${dir} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^tarnwick_pch")
      continue()
    endif()
    # A program that reaches none of our libraries (a test's stand-in program)
    # lacks the header's include paths and thread flags; it keeps its own.
    get_target_property(libs ${target} LINK_LIBRARIES)
    set(reaches_ours OFF)
    foreach(lib ${libs})
      if(lib MATCHES "^GTest::" OR (TARGET ${lib} AND NOT lib MATCHES "::"))
        set(reaches_ours ON)
      endif()
    endforeach()
    if(NOT reaches_ours)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if("-Wpedantic" IN_LIST options)
      target_precompile_headers(${target} REUSE_FROM tarnwick_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM tarnwick_pch_gtk)
    endif()
  endforeach()
endfunction()
