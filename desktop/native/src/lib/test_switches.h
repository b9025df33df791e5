#pragma once
// Switches that only test builds compile: end-to-end tests use them to see
// events from outside and to induce each kind of fault in the real program.
//   TARNWICK_TEST_TRACE_EVENTS=1   every emitted event is printed as
//                                  "[TEST] event {name} {payload as JSON}",
//                                  and every menu choice as "[TEST] menu {id}"
//   TARNWICK_TEST_FAULT=main-thread|task-thread|segv|abort
//                                  the fault happens once set-up has finished
#ifndef TARNWICK_TEST_BUILD
#error "test switches exist in test builds only"
#endif

#include "core/app.h"

namespace tarnwick_desktop_lib {

void arm_test_switches(const webshell::AppHandle& app);

}  // namespace tarnwick_desktop_lib
