#include "core/GlobalEventsManager.h"

#include <algorithm>
#include <unordered_map>

#include "core/Reflect.h"
#include "platform/Log.h"

namespace ArvoTools::GlobalEvents {
namespace {

struct Wrapper {
    uint64_t id;  // 0 is the placeholder
    GlobalEventsManager::Handler fn;
};
using Chain = std::vector<Wrapper>;

// Chains are immutable once published. A raise walks the chain that was current
// when it began; a chain replaced meanwhile is retired, not freed, until the
// outermost raise returns. This keeps raises free of reference counting.
// type_index's own hash hashes the whole mangled name; the name's address is
// unique per class in one program and costs nothing.
struct TypeHash {
    size_t operator()(std::type_index t) const noexcept { return std::hash<const void*>{}(t.name()); }
};
using ChainMap = std::unordered_map<std::type_index, std::unique_ptr<const Chain>, TypeHash>;

// A callback on one class. Keyed by the class too, so that one key used on two classes is
// removed from each, never leaving a wrapper behind that no removal can reach.
struct LookupKey {
    std::type_index type;
    CallbackKey key;
    friend bool operator<(const LookupKey& a, const LookupKey& b) {
        if (a.type != b.type) return a.type < b.type;
        return a.key < b.key;
    }
};

struct Tables {
    ChainMap delegates;
    std::map<LookupKey, uint64_t> lookup;  // callback on a class -> the wrapper appended for it
    std::vector<std::unique_ptr<const Chain>> retired;
    int raiseDepth = 0;
    uint64_t nextId = 1;
    // The chain found by the last raise: screens raise the same class many times in a row.
    const char* lastName = nullptr;
    const Chain* lastChain = nullptr;
    // Raises of a class that nobody listened to. The warning is written on the first of them
    // only (a class raised every frame would fill the log), and again after its listeners change.
    std::map<std::type_index, uint64_t> unheard;

    void Publish(std::type_index type, Chain next) {
        lastName = nullptr;
        unheard.erase(type);
        auto& slot = delegates[type];
        if (slot && raiseDepth > 0) retired.push_back(std::move(slot));
        slot = std::make_unique<const Chain>(std::move(next));
    }
    void Erase(ChainMap::iterator it) {
        lastName = nullptr;
        unheard.erase(it->first);
        if (raiseDepth > 0) retired.push_back(std::move(it->second));
        delegates.erase(it);
    }
};

Tables& T() {
    static Tables t;
    return t;
}

struct RaiseScope {
    Tables& t;
    explicit RaiseScope(Tables& tables) : t(tables) { ++t.raiseDepth; }
    ~RaiseScope() {
        if (--t.raiseDepth == 0 && !t.retired.empty()) t.retired.clear();
    }
};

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
    // The same callback again on the same class stays one listener at its first place: a
    // second wrapper would outlive the one removal its owner makes, and then call freed memory.
    if (t.lookup.count(LookupKey{type, key})) return;
    auto it = t.delegates.find(type);
    Chain next;
    if (it == t.delegates.end()) {
        next.push_back({0, nullptr});
    } else {
        next = *it->second;
    }
    uint64_t id = t.nextId++;
    next.push_back({id, std::move(fn)});
    t.Publish(type, std::move(next));
    t.lookup[LookupKey{type, key}] = id;
}

void GlobalEventsManager::Remove(std::type_index type, const CallbackKey& key) {
    Tables& t = T();
    auto chainIt = t.delegates.find(type);
    auto keyIt = t.lookup.find(LookupKey{type, key});
    if (chainIt == t.delegates.end() || keyIt == t.lookup.end()) return;
    uint64_t id = keyIt->second;
    Chain next = *chainIt->second;
    auto last = std::find_if(next.rbegin(), next.rend(), [id](const Wrapper& w) { return w.id == id; });
    if (last != next.rend()) next.erase(std::next(last).base());
    t.lookup.erase(keyIt);
    if (next.size() == 1) {
        t.Erase(chainIt);
    } else {
        t.Publish(type, std::move(next));
    }
}

void GlobalEventsManager::Raise(Platform::Object& e) {
    Tables& t = T();
    const std::type_info& type = typeid(e);
    const Chain* found = nullptr;
    if (t.lastName == type.name()) {
        found = t.lastChain;
    } else if (auto it = t.delegates.find(type); it != t.delegates.end()) {
        found = it->second.get();
        t.lastName = type.name();
        t.lastChain = found;
    }
    if (!found) {
        if (dynamic_cast<ArvoTools::Input::InputEvent*>(&e)) return;
        if (t.unheard[std::type_index(type)]++ == 0)
            Platform::Log::Warning("Cannot raise event of type " + Platform::ClassRegistry::Instance().FullNameOf(e) +
                                   ": no delegates registered!");
        return;
    }
    RaiseScope scope(t);
    const Chain& chain = *found;  // the chain as it was when the raise began
    for (size_t i = 1; i < chain.size(); ++i) chain[i].fn(e);  // [0] is the placeholder
}

void GlobalEventsManager::Raise(const std::string& classFullName) {
    std::unique_ptr<Platform::Object> e = ArvoTools::Reflection::Reflect::Instantiate(classFullName);
    if (!e) {
        const Platform::ClassInfo* cls = Platform::ClassRegistry::Instance().FindByName(classFullName);
        if (cls && !cls->isAbstract && !cls->create)
            throw ArgumentException(classFullName + " cannot be made without arguments.", "classType");
        throw ArgumentException(classFullName + " is not a valid class type.", "classType");
    }
    Raise(*e);
}

GlobalEventsManager::Unheard GlobalEventsManager::UnheardEvents() {
    Unheard out;
    for (const auto& [type, count] : T().unheard) {
        out.raises += count;
        ++out.classes;
    }
    return out;
}

size_t GlobalEventsManager::ListenerCount(std::type_index type) {
    auto it = T().delegates.find(type);
    return it == T().delegates.end() ? 0 : it->second->size() - 1;
}

}  // namespace ArvoTools::GlobalEvents
