#pragma once
// One component per scene, found lazily: Instance() returns the cached
// component, or looks up the first active component of type T when the cache
// is empty or was destroyed. Nothing is created when there is none.
#include "platform/Engine.h"

namespace ArvoTools::Util {

template <class T>
class SceneSingleton : public Platform::Component {
public:
    static T* Instance() {
        if (T* cached = cache_.Get(); cached && !cached->IsDestroyed() && !cached->Object().IsDestroyed())
            return cached;
        cache_.Reset();
        Platform::Engine* engine = Platform::Engine::Current();
        if (!engine) return nullptr;
        if (T* found = engine->FindObjectOfType<T>()) cache_ = found->template MakeRef<T>();
        return cache_.Get();
    }

private:
    static inline Platform::Ref<T> cache_;
};

}  // namespace ArvoTools::Util

template <class T>
using SceneSingleton = ArvoTools::Util::SceneSingleton<T>;
