/*
 * Counts one page's listeners by event name and collects the events it wants as comma-separated
 * JSON pairs. After offer returns true the caller must arrange one call of take_script, which
 * wraps the pairs into a script and lets the next batch begin.
 */
#include "bridge/event_channel.h"

namespace webshell::bridge {

void EventChannel::reset() {
    // flush_scheduled_ stays as it is: a flush already asked for is still to come, and take_script
    // lowers the flag even when nothing is pending.
    listeners_.clear();
    pending_.clear();
}

void EventChannel::listen(const std::string& event) { ++listeners_[event]; }

void EventChannel::unlisten(const std::string& event) {
    auto found = listeners_.find(event);
    // Two listens need two unlistens before the name goes; an unknown name is ignored.
    if (found != listeners_.end() && --found->second <= 0) {
        listeners_.erase(found);
    }
}

bool EventChannel::listens(const std::string& event) const { return listeners_.contains(event); }

bool EventChannel::offer(const EventMessage& message) {
    if (!listens(message.name)) {
        return false;
    }
    if (!pending_.empty()) {
        pending_ += ',';
    }
    pending_ += '[';
    pending_ += Json(message.name).dump();
    pending_ += ',';
    // Invalid UTF-8 in a payload text is replaced rather than dropping the event.
    pending_ += message.payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    pending_ += ']';
    // Of three events offered before a flush, only the first returns true.
    if (flush_scheduled_) {
        return false;
    }
    flush_scheduled_ = true;
    return true;
}

std::string EventChannel::take_script() {
    flush_scheduled_ = false;
    if (pending_.empty()) {
        return "";
    }
    // The typeof test turns the script into a no-op in a document that has not defined the
    // function.
    std::string script = "typeof __TARNWICK_DELIVER__===\"function\"&&__TARNWICK_DELIVER__([" + pending_ + "]);";
    pending_.clear();
    return script;
}

}  // namespace webshell::bridge
