#pragma once
// Classes creatable by their full name ("Velto.LogOutEvent"), with their base
// class, so that stored data can name a class and code can list a family.
// Registration happens at static-initialisation time through TRALVO_REGISTER_CLASS
// or explicitly at start-up; lookups are main-thread only.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/Object.h"

namespace Platform {

struct ClassInfo {
    std::string fullName;   // namespace and name, '.'-separated
    std::string shortName;  // the part after the last '.'
    std::string baseName;   // full name of the registered base class, empty for the root
    std::type_index type = typeid(void);
    bool isAbstract = false;
    std::function<std::unique_ptr<Object>()> create;  // empty for abstract classes
};

class ClassRegistry {
public:
    static constexpr const char* kRootName = "Platform.Object";

    static ClassRegistry& Instance();

    template <class T, class Base>
    void Register(const std::string& fullName, const std::string& baseFullName) {
        ClassInfo info;
        info.fullName = fullName;
        info.baseName = baseFullName;
        info.type = typeid(T);
        if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
            info.isAbstract = std::is_abstract_v<T>;
        } else {
            info.create = [] { return std::unique_ptr<Object>(new T()); };
        }
        Add(std::move(info));
    }

    const ClassInfo* FindByName(const std::string& fullName) const;
    const ClassInfo* FindByType(std::type_index type) const;
    // Full name of a run-time class, or the C++ type name when unregistered.
    std::string FullNameOf(const Object& object) const;
    bool DerivesFrom(const ClassInfo& cls, const std::string& baseFullName) const;
    // Non-abstract registered classes deriving from base (in registration order),
    // plus base itself first when allowBase is set.
    std::vector<const ClassInfo*> AllTypesOf(const std::string& baseFullName, bool allowBase) const;

private:
    ClassRegistry();
    void Add(ClassInfo info);
    std::vector<ClassInfo> classes_;
};

}  // namespace Platform

#define TRALVO_CLASS_CONCAT2(a, b) a##b
#define TRALVO_CLASS_CONCAT(a, b) TRALVO_CLASS_CONCAT2(a, b)
// Registers T under fullName with the given registered base at static-initialisation time.
#define TRALVO_REGISTER_CLASS(T, fullName, baseFullName)                                  \
    static const bool TRALVO_CLASS_CONCAT(tralvoClassRegistered_, __COUNTER__) = [] {     \
        ::Platform::ClassRegistry::Instance().Register<T, void>(fullName, baseFullName); \
        return true;                                                                      \
    }()
