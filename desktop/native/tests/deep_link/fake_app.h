/*
 * Provides application and window doubles for the deep-link tests. Recorded window calls enter the
 * shared log at once, whereas an emitted event is posted to the GLib main loop and logged when
 * that work runs. A test therefore triggers something, calls drain_main_loop and then compares the
 * log, whose order shows how events and window calls follow each other.
 */
#pragma once
// A plain App with an optional fake window "main" that records what is asked
// of it, in one log together with the events the pages would receive.
#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/main_thread.h"

namespace tarnwick_test {

struct CallLog {
    std::vector<std::string> entries;
};

class FakeWindow final : public webshell::Window {
public:
    explicit FakeWindow(std::shared_ptr<CallLog> log, bool show_fails = false)
        : log_(std::move(log)), show_fails_(show_fails) {}
    std::string label() const override { return "main"; }
    std::vector<std::string> webview_labels() const override { return {"main"}; }
    webshell::Status show() override {
        // Logged before the outcome is chosen, so a failing show leaves its entry too.
        log_->entries.push_back("show");
        return show_fails_ ? webshell::fail("cannot show") : webshell::ok();
    }
    webshell::Status set_focus() override {
        log_->entries.push_back("focus");
        return webshell::ok();
    }
    webshell::Status close() override { return webshell::ok(); }

private:
    std::shared_ptr<CallLog> log_;
    bool show_fails_;
};

class FakeApp final : public webshell::App {
public:
    FakeApp(webshell::AppConfiguration config, webshell::Environment env, std::shared_ptr<CallLog> log)
        : App(make_context(std::move(config)),
              webshell::PathResolver(std::move(env), "com.tarnwick.app", "Tarnwick", "/opt/Tarnwick/tarnwick"),
              std::make_shared<webshell::EventHub>(
                  [](std::function<void()> work) { webshell::post_to_main(std::move(work)); })),
          log_(std::move(log)) {
        // The sink holds its own reference to the log and does not capture this. It copies log_
        // because the parameter has been moved from by now.
        events().add_sink([log = log_](const webshell::EventMessage& message) {
            log->entries.push_back("event " + message.name + " " + message.payload.dump());
        });
    }

    // A null pointer takes the window away again, after which get_window answers null for "main"
    // as well.
    void set_window(std::shared_ptr<webshell::Window> window) { window_ = std::move(window); }
    std::shared_ptr<webshell::Window> get_window(std::string_view label) const override {
        return label == "main" ? window_ : nullptr;
    }

private:
    static std::shared_ptr<const webshell::GeneratedContext> make_context(webshell::AppConfiguration config) {
        auto context = std::make_shared<webshell::GeneratedContext>();
        context->config = std::move(config);
        return context;
    }

    std::shared_ptr<CallLog> log_;
    std::shared_ptr<webshell::Window> window_;
};

// Runs everything posted to the main loop, including what that work posts.
inline void drain_main_loop() {
    // FALSE keeps the call from blocking; it returns false once nothing was ready to run, which
    // ends the loop. A source that is always ready would keep it going forever.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

inline webshell::AppConfiguration deep_link_config() {
    webshell::AppConfiguration config;
    config.product_name = "Tarnwick";
    // The nested braces build an object whose "desktop" member holds "schemes" as a list with one
    // text.
    config.plugins["deep-link"] = {{"desktop", {{"schemes", {"tarnwick"}}}}};
    return config;
}

}  // namespace tarnwick_test
