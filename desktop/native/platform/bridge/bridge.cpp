/*
 * Connects a window's web view to the application. Script messages from the page are checked and
 * routed as calls, events travel back as evaluated scripts, and navigation is held to the app's
 * own pages. These paths meet in PageBridge, whose secret and event channel are renewed for each
 * new main document, so a message is accepted only from the document that currently holds the
 * secret. The view owns the bridge through its object data; work posted for later holds only a
 * weak pointer to it.
 */
#include "bridge/bridge.h"

#include <memory>

#include "bridge/automation.h"
#include "bridge/call_router.h"
#include "bridge/core_commands.h"
#include "bridge/event_channel.h"
#include "bridge/navigation_policy.h"
#include "bridge/page_script.h"
#ifdef TARNWICK_TEST_BUILD
#include "bridge/test_commands.h"
#endif
#include "core/console.h"
#include "core/main_thread.h"
#include "facilities/opener_facility.h"
#include "gtk/application.h"

namespace webshell::bridge {
namespace {

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not show how much of the secret matched. Only a difference in length returns early.
bool same_secret(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (size_t i = 0; i < given.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return difference == 0;
}

// Answers one script message; the reply travels back on the main thread.
// The answer goes back as the reply's message text, never as a script value.
// The engine reads a reply value in its own shared script context, which it
// drops after ten idle seconds and replaces; a value made in any other context
// (one of ours, or the message's after the engine replaced it) is read across
// two script engines, whose string tables then hold each other's freed
// strings, and the UI process died hashing one. The page script takes the
// text from the promise's rejection.
InvokeResponder reply_responder(WebKitScriptMessageReply* reply) {
    // An answer may come long after the signal handler has returned, so the reply is kept by a
    // reference. answer gives it back and therefore must run once per reply.
    webkit_script_message_reply_ref(reply);
    return InvokeResponder([reply](bool success, const Json& value) {
        Json envelope = success ? Json{{"ok", true}, {"value", value}} : Json{{"ok", false}, {"error", value}};
        // The replace handler turns invalid UTF-8 in a command's result into U+FFFD; the default
        // handler would throw, and the page would get no answer.
        std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
        auto answer = [reply, text = std::move(text)] {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
            webkit_script_message_reply_unref(reply);
        };
        // WebKit objects belong to the main thread. A command that finishes on another thread
        // posts its answer there; the text is already serialized, so the closure does not depend
        // on value.
        if (on_main_thread()) {
            answer();
        } else {
            post_to_main(std::move(answer));
        }
    });
}

// Must be held by a shared_ptr before create() runs: weak_from_this() is still empty inside a
// constructor, which is why the setup is a separate step. Signal handlers receive a raw this,
// while posted work and the event sink lock a weak pointer first.
class PageBridge : public std::enable_shared_from_this<PageBridge> {
public:
    PageBridge(ShellApp& app, std::string label) : app_(app), label_(std::move(label)) {}

    ~PageBridge() {
        app_.events().remove_sink(sink_id_);
        // The content manager can outlive the bridge if something else holds a reference, so its
        // handler, which carries a raw this, is disconnected before our own reference is dropped.
        if (content_ != nullptr) {
            g_signal_handlers_disconnect_by_data(content_, this);
            g_object_unref(content_);
        }
    }

    WebKitWebView* create() {
        content_ = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, kMessageChannel, nullptr);
        // The part after "::" is the signal detail and has to equal the registered channel name,
        // or on_message would not be called.
        std::string signal = std::string("script-message-with-reply-received::") + kMessageChannel;
        g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
        // Sets a first secret without installing a page script. The script arrives with the first
        // HTML response that decide() allows.
        start_new_page(false);

        WebKitWebContext* context = app_.web_context();
        // Comes before the view is made, because a view controlled by automation needs a context
        // that already allows it. The view's context, content manager and automation flag can be
        // set only at construction, hence g_object_new.
        enable_automation(app_, context);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content_, "is-controlled-by-automation", automation_mode(app_), nullptr));
        // A page restored from the back-forward cache would keep the secret
        // and listeners of a document the bridge has already forgotten; Back
        // and Forward load the page afresh instead.
        webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view_), FALSE);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view_, "destroy", G_CALLBACK(on_view_destroyed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

        // The hub must not keep the bridge alive. An event that arrives after the view is gone
        // finds an expired pointer and is dropped.
        std::weak_ptr<PageBridge> weak = weak_from_this();
        sink_id_ = app_.events().add_sink([weak](const EventMessage& message) {
            if (auto self = weak.lock()) {
                self->offer(message);
            }
        });
        return view_;
    }

private:
    // Every new main document gets a fresh secret; calls still in flight from
    // the previous document are refused, and its listeners are gone. Only our
    // HTML pages, which carry their content security policy, get the page
    // script: an image or other asset shown in the window gets none.
    void start_new_page(bool with_bridge) {
        secret_ = new_page_secret();
        events_.reset();
        // User scripts stay in the content manager across navigations. Without this the next page
        // would also run the old script with the old secret.
        webkit_user_content_manager_remove_all_scripts(content_);
        if (!with_bridge) {
            return;
        }
        std::string source = page_script(secret_);
        // Together with the top-frame setting this keeps the secret out of embedded frames and of
        // documents from other addresses.
        const char* own_pages[] = {"app://localhost/*", nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }

    // Needs a live view, the current document's secret and one of our own addresses in the view. A
    // page left behind by start_new_page fails on the secret, even while it is still on screen.
    // The type test comes before get, which would throw on a value that is not a string.
    bool caller_is_our_page(const Json& message) const {
        if (view_ == nullptr) {
            return false;
        }
        auto secret = message.find("secret");
        if (secret == message.end() || !secret->is_string() || !same_secret(secret->get<std::string>(), secret_)) {
            return false;
        }
        const char* uri = webkit_web_view_get_uri(view_);
        return uri != nullptr && is_own_page(uri);
    }

    // TRUE tells WebKit that the message is taken and that the reply may follow later.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
        static_cast<PageBridge*>(self)->handle_message(value, reply);
        return TRUE;
    }

    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
        // Made before any check, so that refused and malformed messages are answered too and the
        // page's promise does not stay pending.
        InvokeResponder responder = reply_responder(reply);
        char* text = jsc_value_to_json(value, 0);
        // Parsing with exceptions off gives a discarded value for bad or empty text. That is not
        // an object, so it ends in the rejection below.
        Json message = Json::parse(text != nullptr ? text : "", nullptr, false);
        g_free(text);
        // Read before the caller check only so that the rejection can name the command; it stays
        // empty when "cmd" is missing or not a string.
        std::string command;
        if (message.is_object() && message.contains("cmd") && message["cmd"].is_string()) {
            command = message["cmd"].get<std::string>();
        }
        if (!message.is_object() || !caller_is_our_page(message)) {
            responder.reject(command_not_allowed_message(command));
            return;
        }
        // The arguments are JSON text inside the JSON message. If they are missing, not a string
        // or unparsable, the command gets {}; other valid JSON passes unchanged, so "[1]" arrives
        // as an array and handlers cannot count on an object.
        Json args = Json::object();
        if (auto raw = message.find("args"); raw != message.end() && raw->is_string()) {
            args = Json::parse(raw->get<std::string>(), nullptr, false);
            if (args.is_discarded()) {
                args = Json::object();
            }
        }
        auto bytes = message.find("bytes");
        Invoke call{.command = command,
                    .args = std::move(args),
                    .window_label = label_,
                    .app = app_.shared_from_this(),
                    .responder = responder,
                    .bytes_payload = bytes != message.end() && bytes->is_boolean() && bytes->get<bool>()};
#ifdef TARNWICK_TEST_BUILD
        if (handle_test_command(call)) {
            return;
        }
#endif
        RouteTargets targets{
            .permissions = app_.context().permissions.get(),
            .facility = [this](std::string_view facility, std::string_view name, Invoke& routed) {
                return handle_facility(facility, name, routed);
            },
            .commands = app_.invoke_handler(),
        };
        route_call(std::move(call), targets);
    }

    // Core commands are tried first, so a facility cannot take over a command that
    // handle_core_command accepts. False means that neither took it.
    bool handle_facility(std::string_view facility, std::string_view command, Invoke& call) {
        std::weak_ptr<PageBridge> weak = weak_from_this();
        // Closing the window can destroy the view and this bridge with it, so it is posted instead
        // of done in the middle of a command. Both the bridge and the window are looked up again
        // when the task runs.
        CorePage page{.app = app_, .events = events_, .close_window = [weak] {
                          post_to_main([weak] {
                              if (auto self = weak.lock()) {
                                  if (auto window = self->app_.get_window(self->label_)) {
                                      (void)window->close();
                                  }
                              }
                          });
                      }};
        if (handle_core_command(facility, command, call, page)) {
            return true;
        }
        auto provider = app_.find_facility(facility);
        return provider && provider->handle_command(command, call);
    }

    // Posts a flush only when the channel reports true. The script is evaluated from the main
    // thread, whichever thread published the event.
    void offer(const EventMessage& message) {
        if (!events_.offer(message)) {
            return;
        }
        std::weak_ptr<PageBridge> weak = weak_from_this();
        post_to_main([weak] {
            if (auto self = weak.lock()) {
                self->flush();
            }
        });
    }

    void flush() {
        std::string script = events_.take_script();
        // Between the post and this call the page may have been replaced, which resets the
        // channel, or the view destroyed; then there is nothing to run.
        if (script.empty() || view_ == nullptr) {
            return;
        }
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    void open_externally(const std::string& uri) {
        // The cast also yields null when the facility named "opener" has another type, so that
        // case is logged like a missing one.
        if (auto opener = std::dynamic_pointer_cast<OpenerFacility>(app_.find_facility("opener"))) {
            opener->open_external(uri);
        } else {
            print_line("[WARN] Not opening " + uri + ": no opener");
        }
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
        return static_cast<PageBridge*>(self)->decide(decision, type) ? TRUE : FALSE;
    }

    // Judges a main document twice: as a navigation action before it loads and again when its
    // response arrives. True means the decision has been settled here, false leaves it to the
    // engine.
    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        NavigationVerdict verdict = NavigationVerdict::Allow;
        std::string uri;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // The link type alone is not enough, since a script can click a link too; a user
            // gesture must go with it.
            bool user_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                              webkit_navigation_action_is_user_gesture(action);
            verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? new_window_verdict(uri)
                                                                             : navigation_verdict(uri, user_click);
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                return false;  // frames: the engine's default handling
            }
            // After redirects the response can belong to another address than the one approved as
            // a navigation, so the address is checked again.
            uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            verdict = main_document_verdict(uri);
            if (verdict == NavigationVerdict::Allow) {
                // Has to run before the decision is used below: the script is injected at document
                // start, so it must be in place when the document commits. A text/html response
                // gets the page script, an image/png response only a fresh secret.
                start_new_page(carries_page_policy(webkit_response_policy_decision_get_response(response)));
            }
        } else {
            return false;
        }
        switch (verdict) {
            case NavigationVerdict::Allow:
                webkit_policy_decision_use(decision);
                break;
            case NavigationVerdict::OpenExternally:
                // The load is dropped first, so the window keeps its present page while the
                // address goes to the opener.
                webkit_policy_decision_ignore(decision);
                open_externally(uri);
                break;
            case NavigationVerdict::Block:
                webkit_policy_decision_ignore(decision);
                print_line("[WARN] The main window stays on its own pages; not loading " + uri);
                break;
        }
        return true;
    }

    // Our scheme answers every text/html page, and only those, with the
    // page's content security policy (the engine does not show a custom
    // scheme's headers here, so the type stands for it).
    static bool carries_page_policy(WebKitURIResponse* response) {
        const char* mime = webkit_uri_response_get_mime_type(response);
        return mime != nullptr && std::string_view(mime) == "text/html";
    }

    // Documents without a response of their own (about:blank) commit without
    // a response decision; the window goes back to the page it came from.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        // From the commit on, the view's address is that of the new document, so earlier events
        // are of no use here.
        if (event != WEBKIT_LOAD_COMMITTED) {
            return;
        }
        auto* bridge = static_cast<PageBridge*>(self);
        const char* uri = webkit_web_view_get_uri(view);
        if (uri == nullptr) {
            return;
        }
        if (main_document_verdict(uri) == NavigationVerdict::Allow) {
            bridge->last_own_page_ = uri;
            return;
        }
        // The foreign document gets no page script, and the previous secret stops working before
        // the view moves on.
        bridge->start_new_page(false);
        print_line("[WARN] The main window stays on its own pages; not loading " + std::string(uri));
        // Going back is preferred because it keeps the history. Without any, the last own page is
        // loaded by address; if none has committed yet, the view stays where it is.
        if (webkit_web_view_can_go_back(view)) {
            webkit_web_view_go_back(view);
        } else if (!bridge->last_own_page_.empty()) {
            webkit_web_view_load_uri(view, bridge->last_own_page_.c_str());
        }
    }

    // The window goes blank when its page process ends; the log says why.
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
        // The last branch takes in every reason other than the two named, including an end
        // requested through the API.
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                                                                               : "it was ended";
        print_line(std::string("[ERROR] The window's page process ended: ") + why);
    }

    // The bridge lives until the view is finalized, which can be later than "destroy". Clearing
    // the pointer makes late messages be refused and late flushes do nothing.
    static void on_view_destroyed(GtkWidget*, gpointer self) { static_cast<PageBridge*>(self)->view_ = nullptr; }

    ShellApp& app_;
    std::string label_;
    // An owned reference, released in the destructor.
    WebKitUserContentManager* content_ = nullptr;
    // Borrowed: the view owns the bridge, so a reference here would form a cycle and neither would
    // be freed.
    WebKitWebView* view_ = nullptr;
    std::string secret_;
    // The fallback for on_load_changed; empty until one of our own pages has committed.
    std::string last_own_page_;
    EventChannel events_;
    EventHub::Id sink_id_ = 0;
};

// Frees the view's share of the bridge. Code that has just locked a weak pointer can keep it alive
// until it finishes.
void release_bridge(gpointer holder) { delete static_cast<std::shared_ptr<PageBridge>*>(holder); }

}  // namespace

// The local shared_ptr keeps the bridge alive during create(), then moves into a heap holder that
// the view deletes through release_bridge when its data is cleared.
WebKitWebView* create_bridged_web_view(ShellApp& app, const std::string& window_label) {
    auto bridge = std::make_shared<PageBridge>(app, window_label);
    WebKitWebView* view = bridge->create();
    g_object_set_data_full(G_OBJECT(view), "tarnwick-bridge", new std::shared_ptr<PageBridge>(std::move(bridge)),
                           release_bridge);
    return view;
}

}  // namespace webshell::bridge
