/*
 * Guards the directory with one mutex, an install flag and a count of removals. begin_install
 * refuses at once when it cannot go ahead, while hold_for_removal waits. The objects they return
 * give the state back when destroyed, so callers have no release call to make.
 */
#include "shell_module/install_coordinator.h"

#include <utility>

namespace tarnwick_desktop_lib::shell_module {

InstallTicket::InstallTicket(InstallTicket&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

InstallTicket::~InstallTicket() {
    // Null after a move, so an install is ended once, by the ticket that still owns it.
    if (owner_ != nullptr) {
        owner_->end_install();
    }
}

// Read without the mutex, which is why the flag is atomic.
bool InstallTicket::stop_requested() const { return owner_ != nullptr && owner_->stop_requested_.load(); }

RemovalHold::RemovalHold(RemovalHold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

RemovalHold::~RemovalHold() {
    if (owner_ != nullptr) {
        owner_->end_removal();
    }
}

InstallCoordinator& InstallCoordinator::shared() {
    static InstallCoordinator* coordinator = new InstallCoordinator();  // outlives detached tasks
    return *coordinator;
}

webshell::Result<InstallTicket> InstallCoordinator::begin_install() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (installing_) {
        return webshell::fail(kInstallRunningText);
    }
    if (removals_ > 0) {
        return webshell::fail(kRemovalRunningText);
    }
    installing_ = true;
    stop_requested_ = false;
    return InstallTicket(this);
}

RemovalHold InstallCoordinator::hold_for_removal() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted before the wait, which releases the mutex: once the old install ends, begin_install
    // already sees the removal and refuses.
    ++removals_;
    if (installing_) {
        stop_requested_ = true;
        changed_.wait(lock, [this] { return !installing_; });
    }
    return RemovalHold(this);
}

bool InstallCoordinator::install_running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return installing_;
}

void InstallCoordinator::end_install() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        installing_ = false;
        stop_requested_ = false;
    }
    changed_.notify_all();
}

void InstallCoordinator::end_removal() {
    std::lock_guard<std::mutex> lock(mutex_);
    --removals_;
}

}  // namespace tarnwick_desktop_lib::shell_module
