#pragma once
// A callback list. Add returns a Connection, a move-only handle that removes its callback
// when it is destroyed, so a listener keeps the Connection beside the state its callback
// touches and can never be called after it is gone:
//
//   class Screen : public Component {
//       Platform::Connection clicked_;
//       void Start() override { clicked_ = button->onClick.Add([this] { Close(); }); }
//   };
//
// Invoke calls the callbacks present when it began, in the order they were added; one removed
// meanwhile is skipped. The signal may be destroyed by one of its own callbacks: the running
// Invoke finishes over its snapshot and calls nothing further. A Connection that outlives its
// signal is harmless. Main thread only.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// A dropped Connection would disconnect at once: make dropping one a compile error.
#pragma GCC diagnostic error "-Wunused-result"

namespace Platform {

namespace Detail {
// What a Connection needs of a signal without knowing its argument types.
struct SignalCore {
    virtual ~SignalCore() = default;
    virtual void Remove(int id) = 0;
    virtual bool Holds(int id) const = 0;
};
}  // namespace Detail

class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<Detail::SignalCore> core, int id) : core_(std::move(core)), id_(id) {}
    Connection(Connection&& o) noexcept : core_(std::move(o.core_)), id_(o.id_) { o.id_ = 0; }
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            Disconnect();
            core_ = std::move(o.core_);
            id_ = o.id_;
            o.id_ = 0;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    // Removes the callback now; nothing when it is already gone or the signal is.
    void Disconnect() {
        if (auto core = core_.lock()) core->Remove(id_);
        core_.reset();
        id_ = 0;
    }
    bool Connected() const {
        auto core = core_.lock();
        return core && core->Holds(id_);
    }

private:
    std::weak_ptr<Detail::SignalCore> core_;
    int id_ = 0;
};

template <class... Args>
class Signal {
public:
    using Fn = std::function<void(Args...)>;

    Signal() = default;
    // A running Invoke keeps the list alive; emptied here, it calls nobody further.
    ~Signal() { core_->slots.clear(); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Connection Add(Fn fn) {
        int id = ++core_->lastId;
        core_->slots.push_back({id, std::make_shared<Fn>(std::move(fn))});
        return Connection(core_, id);
    }
    void Clear() { core_->slots.clear(); }
    size_t Count() const { return core_->slots.size(); }
    bool Empty() const { return core_->slots.empty(); }

    void Invoke(Args... args) const {
        std::shared_ptr<Core> core = core_;  // survives the signal's owner going mid-invoke
        std::vector<Slot> snapshot = core->slots;
        for (const Slot& s : snapshot)
            if (core->Holds(s.id)) (*s.fn)(args...);
    }

private:
    struct Slot {
        int id;
        std::shared_ptr<Fn> fn;
    };
    struct Core : Detail::SignalCore {
        std::vector<Slot> slots;
        int lastId = 0;
        void Remove(int id) override {
            slots.erase(std::remove_if(slots.begin(), slots.end(), [id](const Slot& s) { return s.id == id; }),
                        slots.end());
        }
        bool Holds(int id) const override {
            return std::any_of(slots.begin(), slots.end(), [id](const Slot& s) { return s.id == id; });
        }
    };
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace Platform
