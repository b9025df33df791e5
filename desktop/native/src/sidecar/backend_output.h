#pragma once
// What watches a started backend: the output task (echo, port), the port
// watchdog, the stability timer, and the termination handling with its
// auto-restart and back-off. Every task carries its spawn (generation and
// process) and acts only while that process is the tracked one.
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/app.h"
#include "core/timings.h"
#include "process/event_stream.h"
#include "sidecar/app_state.h"

namespace tarnwick_desktop_lib::sidecar {

inline constexpr webshell::TimingKey kPortWatchdogDelay{"sidecar.port_watchdog", std::chrono::seconds(20)};
inline constexpr webshell::TimingKey kStabilityDelay{"sidecar.stability", std::chrono::seconds(30)};
// Attempt n waits min(base x 2^(n-1), cap).
inline constexpr webshell::TimingKey kRestartDelayBase{"sidecar.restart_delay_base", std::chrono::seconds(1)};
inline constexpr webshell::TimingKey kRestartDelayCap{"sidecar.restart_delay_cap", std::chrono::seconds(30)};
inline constexpr uint32_t kRestartAttemptLimit = 5;

webshell::Duration restart_delay(uint32_t attempt);

// The output task: runs until the process's event stream ends.
void watch_backend_events(const webshell::AppHandle& app, const std::shared_ptr<webshell::process::EventStream>& events,
                          const SharedAppState& state, const BackendSpawn& spawn);

void start_port_watchdog(const webshell::AppHandle& app, const SharedAppState& state, const BackendSpawn& spawn);

// The end of a spawn's process. Of an older generation: ignored. Of a process
// a stop already took: only its backend-terminated, since the port and the
// starting mark now belong to whatever start follows the stop.
void handle_backend_termination(const webshell::AppHandle& app, const SharedAppState& state, int32_t code,
                                const BackendSpawn& spawn);

}  // namespace tarnwick_desktop_lib::sidecar
