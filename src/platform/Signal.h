#pragma once
// A callback list. Invoke calls the callbacks present when it began, in the
// order they were added; one removed meanwhile is skipped.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

template <class... Args>
class Signal {
public:
    using Fn = std::function<void(Args...)>;
    using Id = int;

    Id Add(Fn fn) {
        slots_.push_back({++lastId_, std::make_shared<Fn>(std::move(fn))});
        return lastId_;
    }
    void Remove(Id id) {
        slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [id](const Slot& s) { return s.id == id; }),
                     slots_.end());
    }
    void Clear() { slots_.clear(); }
    size_t Count() const { return slots_.size(); }
    bool Empty() const { return slots_.empty(); }

    void Invoke(Args... args) const {
        std::vector<Slot> snapshot = slots_;
        for (const Slot& s : snapshot) {
            bool still = std::any_of(slots_.begin(), slots_.end(), [&](const Slot& x) { return x.id == s.id; });
            if (still) (*s.fn)(args...);
        }
    }

private:
    struct Slot {
        Id id;
        std::shared_ptr<Fn> fn;
    };
    std::vector<Slot> slots_;
    Id lastId_ = 0;
};

}  // namespace Platform
