#pragma once
// The events one page listens to, and the batch waiting to reach it. Events
// are kept in emission order and handed to the page in one script call per
// batch, so thousands of small events cost a few script evaluations.
#include <map>
#include <string>

#include "core/events.h"

namespace webshell::bridge {

class EventChannel {
public:
    // A new document: no listeners, nothing pending.
    void reset();
    void listen(const std::string& event);
    void unlisten(const std::string& event);
    bool listens(const std::string& event) const;

    // Queues the event when the page listens to it. True when the caller must
    // schedule a flush (the first event of a new batch).
    bool offer(const EventMessage& message);
    // The script that delivers the batch ("" when nothing is pending).
    std::string take_script();

private:
    std::map<std::string, int> listeners_;
    std::string pending_;
    bool flush_scheduled_ = false;
};

}  // namespace webshell::bridge
