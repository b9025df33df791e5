# Warnings are errors for our own code; third-party headers come in as system headers.
#
# GCC 12 at -O3 reports a false -Wrestrict inside libstdc++'s char_traits for
# plain `"literal" + std::string` (GCC bug 105329), which breaks the Release
# build; that one warning is off for GCC 12's Release builds only.
set(tarnwick_compiler_workarounds "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND tarnwick_compiler_workarounds $<$<CONFIG:Release>:-Wno-restrict>)
endif()

function(tarnwick_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wreturn-type
    -Werror ${tarnwick_compiler_workarounds})
endfunction()

# For C sources written against GLib/GTK, whose macros are full of old-style casts.
function(tarnwick_warnings_gtk target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Woverloaded-virtual -Wreturn-type -Werror
    -Wno-missing-field-initializers ${tarnwick_compiler_workarounds})
endfunction()
