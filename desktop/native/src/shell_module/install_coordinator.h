#pragma once
// Keeps installs and removals of the mongosh directory apart: every install
// uses the same temporary file, unpacking directory and binary path, so only
// one may run, and a removal (uninstall, local-data reset) first stops a
// running install and waits for it to end, keeping new ones out meanwhile.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/error.h"

namespace tarnwick_desktop_lib::shell_module {

inline constexpr const char* kInstallRunningText = "A mongosh install is already running. Wait for it to finish.";
inline constexpr const char* kRemovalRunningText = "mongosh is being removed. Try the install again once that is done.";
inline constexpr const char* kInstallStoppedText = "The mongosh install was stopped because mongosh is being removed.";

class InstallCoordinator;

// Held for the whole of one install.
class InstallTicket {
public:
    InstallTicket(InstallTicket&&) noexcept;
    InstallTicket& operator=(InstallTicket&&) = delete;
    ~InstallTicket();
    // True once a removal has asked this install to stop.
    bool stop_requested() const;

private:
    friend class InstallCoordinator;
    explicit InstallTicket(InstallCoordinator* owner) : owner_(owner) {}
    InstallCoordinator* owner_;
};

// Held while the mongosh directory is being removed.
class RemovalHold {
public:
    RemovalHold(RemovalHold&&) noexcept;
    RemovalHold& operator=(RemovalHold&&) = delete;
    ~RemovalHold();

private:
    friend class InstallCoordinator;
    explicit RemovalHold(InstallCoordinator* owner) : owner_(owner) {}
    InstallCoordinator* owner_;
};

class InstallCoordinator {
public:
    static InstallCoordinator& shared();

    // Refused with kInstallRunningText or kRemovalRunningText.
    webshell::Result<InstallTicket> begin_install();
    // Asks a running install to stop and blocks until it has ended.
    RemovalHold hold_for_removal();

    bool install_running() const;

private:
    friend class InstallTicket;
    friend class RemovalHold;
    void end_install();
    void end_removal();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool installing_ = false;
    int removals_ = 0;
    std::atomic<bool> stop_requested_{false};
};

}  // namespace tarnwick_desktop_lib::shell_module
