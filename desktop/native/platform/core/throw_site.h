#pragma once
// The stacks of the last few C++ throws of each thread, recorded at the throw
// itself, so that a panic report can show the code that failed rather than
// the code that caught it.
#include "panic.h"

namespace webshell {

// The stack of this thread's recorded throw of object, innermost first (the
// throwing code first); empty when none is recorded. With nullptr: the
// newest throw of this thread.
StackFrames recorded_throw_stack(const void* object);

}  // namespace webshell
