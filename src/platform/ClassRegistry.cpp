/*
 * Keeps the registered classes in one vector and answers lookups by scanning it. Base classes are
 * linked by name and resolved when asked, so a class may be registered before its base.
 */
#include "platform/ClassRegistry.h"

#include <cassert>

namespace Platform {

ClassRegistry& ClassRegistry::Instance() {
    // Built on first use, so registrations from static initialisers work in whatever order source
    // files are initialised.
    static ClassRegistry registry;
    return registry;
}

ClassRegistry::ClassRegistry() {
    ClassInfo root;
    root.fullName = kRootName;
    root.shortName = "Object";
    root.type = typeid(Object);
    root.create = [] { return std::make_unique<Object>(); };
    classes_.push_back(std::move(root));
}

void ClassRegistry::Add(ClassInfo info) {
    auto dot = info.fullName.rfind('.');
    info.shortName = dot == std::string::npos ? info.fullName : info.fullName.substr(dot + 1);
    for (auto& c : classes_) {
        if (c.fullName == info.fullName) {
            assert(c.type == info.type && "Platform::ClassRegistry::Add(): one name for two classes");
            // Registering a name again replaces the entry in place and keeps its position in the
            // order.
            c = std::move(info);
            return;
        }
    }
    classes_.push_back(std::move(info));
}

// The result points into classes_; a later Add can move the entries, so don't keep it across
// registrations.
const ClassInfo* ClassRegistry::FindByName(const std::string& fullName) const {
    for (const auto& c : classes_)
        if (c.fullName == fullName) return &c;
    return nullptr;
}

const ClassInfo* ClassRegistry::FindByType(std::type_index type) const {
    for (const auto& c : classes_)
        if (c.type == type) return &c;
    return nullptr;
}

std::string ClassRegistry::FullNameOf(const Object& object) const {
    if (const ClassInfo* c = FindByType(typeid(object))) return c->fullName;
    return typeid(object).name();
}

// A class does not derive from itself. The limit of 64 steps ends the walk if base names form a
// loop.
bool ClassRegistry::DerivesFrom(const ClassInfo& cls, const std::string& baseFullName) const {
    const ClassInfo* c = &cls;
    for (int guard = 0; c && guard < 64; ++guard) {
        if (c->baseName == baseFullName) return true;
        if (c->baseName.empty()) return false;
        c = FindByName(c->baseName);
    }
    return false;
}

std::vector<const ClassInfo*> ClassRegistry::AllTypesOf(const std::string& baseFullName, bool allowBase) const {
    std::vector<const ClassInfo*> out;
    if (allowBase)
        if (const ClassInfo* b = FindByName(baseFullName)) out.push_back(b);
    for (const auto& c : classes_)
        if (!c.isAbstract && DerivesFrom(c, baseFullName)) out.push_back(&c);
    return out;
}

}  // namespace Platform
