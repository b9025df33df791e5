#include "throw_site.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <typeinfo>

namespace webshell {
namespace {

constexpr int kMaxFrames = 128;
// A throw caught inside a destructor while another exception unwinds must not
// hide the one that is being reported, so a few are kept.
constexpr size_t kRememberedThrows = 4;

struct ThrowSite {
    const void* object = nullptr;
    int count = 0;
    std::array<void*, kMaxFrames> frames{};
};

struct ThrowSites {
    std::array<ThrowSite, kRememberedThrows> sites{};
    size_t next = 0;
};

thread_local ThrowSites this_thread_throws;

// Fixed storage: a throw of std::bad_alloc must not need memory to be recorded.
void record_throw(const void* object) {
    ThrowSite& site = this_thread_throws.sites[this_thread_throws.next++ % kRememberedThrows];
    site.object = object;
    site.count = ::backtrace(site.frames.data(), kMaxFrames);
}

}  // namespace

StackFrames recorded_throw_stack(const void* object) {
    ThrowSites& recorded = this_thread_throws;
    for (size_t back = 1; back <= kRememberedThrows && back <= recorded.next; ++back) {
        const ThrowSite& site = recorded.sites[(recorded.next - back) % kRememberedThrows];
        if (object == nullptr || site.object == object) {
            // Frame 0 is the throw hook below.
            return site.count > 1 ? StackFrames(site.frames.begin() + 1, site.frames.begin() + site.count)
                                  : StackFrames();
        }
    }
    return {};
}

}  // namespace webshell

// Every C++ throw passes here: the executable's definition comes before the
// C++ runtime's for the shared libraries too, and the runtime's own throws
// (std::vector::at, std::expected::value, ...) call it through their PLT.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const auto next = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (next == nullptr) {
        std::abort();
    }
    webshell::record_throw(object);
    next(object, type, destroy);
    __builtin_unreachable();
}
