#include "core/GlobalEventsManager.h"

#include <algorithm>

#include "core/Reflect.h"
#include "platform/Log.h"

namespace ArvoTools::GlobalEvents {
namespace {

struct Wrapper {
    uint64_t id;  // 0 is the placeholder
    GlobalEventsManager::Handler fn;
};
using Chain = std::vector<Wrapper>;
using ChainPtr = std::shared_ptr<const Chain>;

struct Tables {
    std::map<std::type_index, ChainPtr> delegates;
    std::map<CallbackKey, uint64_t> lookup;  // callback -> wrapper appended for it
    uint64_t nextId = 1;
};

Tables& T() {
    static Tables t;
    return t;
}

}  // namespace

CallbackKey CallbackKey::Token() {
    // A fresh address each time: a heap cell that is never freed would do, but
    // a counter in the handler bytes is cheaper and unique.
    static uint64_t counter = 0;
    CallbackKey k;
    k.owner = &counter;
    uint64_t n = ++counter;
    std::memcpy(k.handler.data(), &n, sizeof n);
    return k;
}

void GlobalEventsManager::Add(std::type_index type, const CallbackKey& key, Handler fn) {
    Tables& t = T();
    auto it = t.delegates.find(type);
    Chain next;
    if (it == t.delegates.end()) {
        next.push_back({0, [](Platform::Object&) {}});
    } else {
        next = *it->second;
    }
    uint64_t id = t.nextId++;
    next.push_back({id, std::move(fn)});
    t.delegates[type] = std::make_shared<const Chain>(std::move(next));
    t.lookup[key] = id;
}

void GlobalEventsManager::Remove(std::type_index type, const CallbackKey& key) {
    Tables& t = T();
    auto chainIt = t.delegates.find(type);
    auto keyIt = t.lookup.find(key);
    if (chainIt == t.delegates.end() || keyIt == t.lookup.end()) return;
    uint64_t id = keyIt->second;
    Chain next = *chainIt->second;
    auto last = std::find_if(next.rbegin(), next.rend(), [id](const Wrapper& w) { return w.id == id; });
    if (last != next.rend()) next.erase(std::next(last).base());
    t.lookup.erase(keyIt);
    if (next.size() == 1) {
        t.delegates.erase(chainIt);
    } else {
        chainIt->second = std::make_shared<const Chain>(std::move(next));
    }
}

void GlobalEventsManager::Raise(Platform::Object& e) {
    Tables& t = T();
    auto it = t.delegates.find(typeid(e));
    if (it == t.delegates.end()) {
        if (dynamic_cast<ArvoTools::Input::InputEvent*>(&e)) return;
        Platform::Log::Warning("Cannot raise event of type " + Platform::ClassRegistry::Instance().FullNameOf(e) +
                               ": no delegates registered!");
        return;
    }
    ChainPtr chain = it->second;  // the chain as it was when the raise began
    for (const Wrapper& w : *chain) w.fn(e);
}

void GlobalEventsManager::Raise(const std::string& classFullName) {
    std::unique_ptr<Platform::Object> e = ArvoTools::Reflection::Reflect::Instantiate(classFullName);
    if (!e) throw ArgumentException(classFullName + " is not a valid class type.", "classType");
    Raise(*e);
}

size_t GlobalEventsManager::ListenerCount(std::type_index type) {
    auto it = T().delegates.find(type);
    return it == T().delegates.end() ? 0 : it->second->size() - 1;
}

}  // namespace ArvoTools::GlobalEvents
