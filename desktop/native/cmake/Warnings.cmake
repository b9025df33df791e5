# Warnings are errors for our own code; third-party headers come in as system headers.
function(tarnwick_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wreturn-type
    -Werror)
endfunction()

# For C sources written against GLib/GTK, whose macros are full of old-style casts.
function(tarnwick_warnings_gtk target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wunused -Woverloaded-virtual -Wreturn-type -Werror
    -Wno-missing-field-initializers)
endfunction()
