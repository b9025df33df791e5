#pragma once
// A plain application handle with a compiled-in context and no windows.
#include <memory>

#include "core/app.h"

namespace webshell::testing_support {

inline AppHandle plain_app() {
    auto context = std::make_shared<GeneratedContext>();
    context->config.product_name = "Tarnwick";
    context->config.identifier = "com.tarnwick.app";
    context->package.version = *SemanticVersion::parse("1.2.20");
    auto events = std::make_shared<EventHub>([](std::function<void()> work) { work(); });
    return std::make_shared<App>(context, PathResolver(Environment{}, "com.tarnwick.app", "Tarnwick", "/nonexistent"),
                                 events);
}

}  // namespace webshell::testing_support
