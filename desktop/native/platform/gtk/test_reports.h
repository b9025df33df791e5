#pragma once
// What end-to-end tests and the benchmark read from a window's standard
// output, shared by the test build and the benchmark floor
// (desktop/native/bench/) so that one harness reads both programs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace webshell::test_reports {

using PrintLine = void (*)(std::string_view line);

// After each finished load, runs the async function body probe_body in the
// page and prints "[TEST] page-probe <uri> <json>" (the result as JSON, or
// {"probeError": <text>}).
void attach_page_probe(WebKitWebView* view, const char* probe_body, PrintLine print);

// Prints "[TEST] window-mapped <epoch ms>" the first time the window is mapped.
void report_first_map(GtkWidget* window, PrintLine print);

}  // namespace webshell::test_reports
