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
