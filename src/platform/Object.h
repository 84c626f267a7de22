#pragma once
// Root of everything the class registry can name, and the liveness token that
// lets a Ref<T> notice that its target was destroyed instead of touching freed memory.
#include <memory>

namespace Platform {

// The engine's base object class (full name "Platform.Object").
class Object {
public:
    virtual ~Object() = default;
};

// Shared by an object and every Ref to it; flipped once when the object dies.
struct LifeToken {
    bool alive = true;
    // Destroyed and going at the end of the frame: its waits no longer run.
    bool retired = false;
};

// A non-owning reference that knows when its target is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* target, const std::shared_ptr<LifeToken>& token) : target_(target), token_(token) {}
    template <class U>
    Ref(const Ref<U>& other) : target_(other.target_), token_(other.token_) {}

    T* Get() const {
        auto t = token_.lock();
        return (t && t->alive) ? target_ : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    void Reset() {
        target_ = nullptr;
        token_.reset();
    }
    // Identity comparison, alive or not.
    bool Is(const void* p) const { return target_ == p; }

private:
    template <class U>
    friend class Ref;
    T* target_ = nullptr;
    std::weak_ptr<LifeToken> token_;
};

}  // namespace Platform
