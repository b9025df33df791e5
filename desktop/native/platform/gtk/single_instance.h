#pragma once
// Single instance over the session bus. Initialised first: a later launch
// hands its arguments to the running instance and ends with status 0 before
// any other facility starts.
#include "application.h"

namespace webshell {

class SingleInstanceFacility final : public Facility {
public:
    explicit SingleInstanceFacility(SecondInstanceHook on_second_instance)
        : on_second_instance_(std::move(on_second_instance)) {}
    std::string name() const override { return "single-instance"; }
    Status initialize(ShellApp& app) override;

private:
    SecondInstanceHook on_second_instance_;
};

}  // namespace webshell
