/*
 * Pins down how port_from_line takes a port out of one line of backend output, one table row per
 * rule. A row pairs a line with the expected optional, and the single test body compares the two
 * whole, so "no port" and "port 0" stay different results.
 */
#include "sidecar/port_line.h"

#include <gtest/gtest.h>

namespace tarnwick_desktop_lib::sidecar {
namespace {

struct PortCase {
    const char* line;
    std::optional<uint16_t> port;
};

// gtest finds this through argument-dependent lookup, so it must stay in the namespace of
// PortCase. A failing row then shows its line instead of raw bytes.
void PrintTo(const PortCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class PortFromLine : public ::testing::TestWithParam<PortCase> {};

// Counting starts at the marker, not at the start of the line: Running, FastAPI, on, port, 8765.
// In "on port:8765" the number hangs on the fourth word, so there is no fifth.
TEST_P(PortFromLine, FindsTheFifthWordFromTheMarker) { EXPECT_EQ(port_from_line(GetParam().line), GetParam().port); }

// 65535 and 65536 sit on either side of the uint16_t limit. "(8080)" loses punctuation at its
// ends, while "80-81" keeps the inner dash and fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortFromLine,
    ::testing::Values(PortCase{"Running FastAPI on port 8765", 8765},
                      PortCase{"Running FastAPI on port 8765.", 8765},
                      PortCase{"INFO:     Running FastAPI on port:8765", std::nullopt},  // only four words
                      PortCase{"2026-01-01 [INFO] Running FastAPI on port :8765", 8765},
                      PortCase{"Running FastAPI on port\t\t  8765 and more", 8765},
                      PortCase{"Running FastAPI on port\u3000\u00a08765", 8765},  // Unicode whitespace runs
                      PortCase{"Running FastAPI on port 0", 0},
                      PortCase{"Running FastAPI on port 65535", 65535},
                      PortCase{"Running FastAPI on port 65536", std::nullopt},
                      PortCase{"Running FastAPI on port 99999999999999999999", std::nullopt},
                      PortCase{"Running FastAPI on port abc", std::nullopt},
                      PortCase{"Running FastAPI on port", std::nullopt},
                      PortCase{"Running FastAPI on port -", std::nullopt},
                      PortCase{"Running FastAPI on port 80-81", std::nullopt},
                      PortCase{"Running FastAPI on port (8080)", 8080},
                      // A numeric character that is not 0-9 stops the trim and fails the parse.
                      PortCase{"Running FastAPI on port 8765\u00b2", std::nullopt},
                      PortCase{"Running FastAPI on port \u0668\u0660", std::nullopt},
                      PortCase{"running fastapi on port 8765", std::nullopt},
                      PortCase{"Uvicorn running on http://127.0.0.1:8000", std::nullopt},
                      // The first marker counts.
                      PortCase{"Running FastAPI on port x; Running FastAPI on port 9000", std::nullopt}));

}  // namespace
}  // namespace tarnwick_desktop_lib::sidecar
