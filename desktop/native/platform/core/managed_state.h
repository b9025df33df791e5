#pragma once
// Typed slots for application-wide state. One registration per type: the first
// wins, later ones are dropped. A read before registration answers nullptr.
// Slots are published under a lock, so any thread may register or read.
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace webshell {

class StateRegistry {
public:
    // Returns false (and keeps the first value) when T is already registered.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slots_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = slots_.find(std::type_index(typeid(T)));
        if (found == slots_.end()) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace webshell
