#pragma once
// The application's typed publish/subscribe channel.
//
//   // The default: a Subscription kept as a member removes itself when it goes.
//   subscriptions_.push_back(Subscription::To(this, &Screen::OnLogOut));
//   GlobalEventsManager::Raise(LogOutEvent{});
//
// A raise calls every listener registered for exactly the event's run-time
// class, in registration order, synchronously, over the chain as it was when
// the raise began. The bare Add/Remove pairs below identify a callback by its
// owner and handler (or by the token that the functor forms return); equal
// callbacks on one class count as one: adding one again leaves it where it was,
// and one removal ends it. Main thread only.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/Object.h"

namespace ArvoTools::GlobalEvents {

// Base of all application events.
class GlobalEvent : public Platform::Object {};

}  // namespace ArvoTools::GlobalEvents

namespace ArvoTools::Input {
// Base of the input event arguments; travels through the same bus.
class InputEvent : public Platform::Object {
public:
    bool HasConsumer = false;
};
}  // namespace ArvoTools::Input

namespace ArvoTools::GlobalEvents {

// Identity of a callback: its owner plus its handler.
struct CallbackKey {
    const void* owner = nullptr;
    std::array<unsigned char, 16> handler{};
    friend bool operator<(const CallbackKey& a, const CallbackKey& b) {
        if (a.owner != b.owner) return a.owner < b.owner;
        return a.handler < b.handler;
    }
    friend bool operator==(const CallbackKey&, const CallbackKey&) = default;

    template <class O, class M>
    static CallbackKey Of(const O* owner, M handler) {
        static_assert(sizeof(M) <= 16, "handler pointer too large");
        CallbackKey k;
        k.owner = owner;
        std::memcpy(k.handler.data(), &handler, sizeof(M));
        return k;
    }
    // A key of its own for a functor subscription.
    static CallbackKey Token();
};

// Thrown by Raise(type) for a name that resolves to no class, or to one that cannot be made
// without arguments.
class ArgumentException : public std::invalid_argument {
public:
    ArgumentException(const std::string& message, std::string paramName)
        : std::invalid_argument(message), ParamName(std::move(paramName)) {}
    std::string ParamName;
};

class GlobalEventsManager {
public:
    using Handler = std::function<void(Platform::Object&)>;

    // Member-function form: (owner, &Owner::Handler) identifies the callback.
    template <class T, class O>
    static void AddListener(O* owner, void (O::*handler)(T&)) {
        Add(typeid(T), CallbackKey::Of(owner, handler),
            [owner, handler](Platform::Object& e) { (owner->*handler)(static_cast<T&>(e)); });
    }
    template <class T, class O>
    static void RemoveListener(O* owner, void (O::*handler)(T&)) {
        Remove(typeid(T), CallbackKey::Of(owner, handler));
    }
    // Functor form: the returned key identifies the callback.
    template <class T>
    static CallbackKey AddListener(std::function<void(T&)> fn) {
        CallbackKey key = CallbackKey::Token();
        Add(typeid(T), key, [fn = std::move(fn)](Platform::Object& e) { fn(static_cast<T&>(e)); });
        return key;
    }
    template <class T>
    static void RemoveListener(const CallbackKey& key) {
        Remove(typeid(T), key);
    }
    template <class T, class O>
    static void AddInputListener(O* owner, void (O::*handler)(T&)) {
        static_assert(std::is_base_of_v<ArvoTools::Input::InputEvent, T>);
        AddListener<T, O>(owner, handler);
    }
    template <class T, class O>
    static void RemoveInputListener(O* owner, void (O::*handler)(T&)) {
        RemoveListener<T, O>(owner, handler);
    }
    template <class T>
    static CallbackKey AddInputListener(std::function<void(T&)> fn) {
        static_assert(std::is_base_of_v<ArvoTools::Input::InputEvent, T>);
        return AddListener<T>(std::move(fn));
    }
    template <class T>
    static void RemoveInputListener(const CallbackKey& key) {
        Remove(typeid(T), key);
    }

    // A class named at run time, with the event as a generic object or without it.
    static void AddListenerForType(std::type_index type, const CallbackKey& key, Handler fn) {
        Add(type, key, std::move(fn));
    }
    static void AddListenerForType(std::type_index type, const CallbackKey& key, std::function<void()> fn) {
        Add(type, key, [fn = std::move(fn)](Platform::Object&) { fn(); });
    }
    static void RemoveListenerForType(std::type_index type, const CallbackKey& key) { Remove(type, key); }

    static void Raise(GlobalEvent& e) { Raise(static_cast<Platform::Object&>(e)); }
    static void Raise(GlobalEvent&& e) { Raise(static_cast<Platform::Object&>(e)); }
    static void Raise(ArvoTools::Input::InputEvent& e) { Raise(static_cast<Platform::Object&>(e)); }
    static void Raise(ArvoTools::Input::InputEvent&& e) { Raise(static_cast<Platform::Object&>(e)); }
    static void Raise(Platform::Object& e);
    // Creates a default event of the class with this full name and raises it.
    // Throws ArgumentException("<name> is not a valid class type.", "classType"), or for a class
    // whose constructor takes arguments "<name> cannot be made without arguments.".
    static void Raise(const std::string& classFullName);

    // Listeners currently registered for a class (not counting the placeholder).
    static size_t ListenerCount(std::type_index type);

    // Events raised with nobody listening (input events aside), since their class last had
    // its listeners changed: how many raises, of how many classes.
    struct Unheard {
        uint64_t raises = 0;
        size_t classes = 0;
    };
    static Unheard UnheardEvents();

private:
    static void Add(std::type_index type, const CallbackKey& key, Handler fn);
    static void Remove(std::type_index type, const CallbackKey& key);
};

// The default way to listen: a subscription removes its callback when it goes, so a listener
// that keeps its subscriptions as members can never be called after it is destroyed.
//
//   class Screen : public Component {
//       std::vector<Subscription> subscriptions_;
//       void OnEnable() override {
//           subscriptions_.push_back(Subscription::To(this, &Screen::OnLogOut));
//       }
//       void OnDisable() override { subscriptions_.clear(); }
//   };
//
// Each subscription is its own callback: two subscriptions of the same handler are two
// listeners, and each removes only itself.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    // Member form: owner->handler(event) for every raise of T.
    template <class T, class O>
    static Subscription To(O* owner, void (O::*handler)(T&)) {
        return To<T>(std::function<void(T&)>([owner, handler](T& e) { (owner->*handler)(e); }));
    }
    template <class T>
    static Subscription To(std::function<void(T&)> fn) {
        Subscription s;
        s.type_ = typeid(T);
        s.key_ = GlobalEventsManager::AddListener<T>(std::move(fn));
        s.active_ = true;
        return s;
    }
    // A class named at run time, with the event as a generic object or without it.
    static Subscription ToType(std::type_index type, GlobalEventsManager::Handler fn) {
        Subscription s;
        s.type_ = type;
        s.key_ = CallbackKey::Token();
        GlobalEventsManager::AddListenerForType(type, s.key_, std::move(fn));
        s.active_ = true;
        return s;
    }
    static Subscription ToType(std::type_index type, std::function<void()> fn) {
        return ToType(type, GlobalEventsManager::Handler([fn = std::move(fn)](Platform::Object&) { fn(); }));
    }
    Subscription(Subscription&& o) noexcept : type_(o.type_), key_(o.key_), active_(o.active_) { o.active_ = false; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            type_ = o.type_;
            key_ = o.key_;
            active_ = o.active_;
            o.active_ = false;
        }
        return *this;
    }
    ~Subscription() { Reset(); }
    void Reset() {
        if (active_) GlobalEventsManager::RemoveListenerForType(type_, key_);
        active_ = false;
    }
    bool Active() const { return active_; }

private:
    std::type_index type_ = typeid(void);
    CallbackKey key_;
    bool active_ = false;
};

}  // namespace ArvoTools::GlobalEvents
