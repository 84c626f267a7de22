/*
 * Looks up registered classes by name and creates objects of them. Both Reflect and SerializedType
 * hand the work to the platform's ClassRegistry and keep no class list of their own; a name that
 * matches nothing gives null or an empty text.
 */
#include "core/Reflect.h"

namespace ArvoTools::Reflection {

std::vector<const Platform::ClassInfo*> Reflect::GetAllTypesOf(const std::string& basetypeFullName,
                                                               bool allowBaseType) {
    return Platform::ClassRegistry::Instance().AllTypesOf(basetypeFullName, allowBaseType);
}

std::vector<std::string> Reflect::GetAlltypeStringsOf(const std::string& basetypeFullName, bool allowBaseType) {
    std::vector<std::string> out;
    // Short names, in the order GetAllTypesOf gives; Instantiate takes the full name instead.
    for (const auto* c : GetAllTypesOf(basetypeFullName, allowBaseType)) out.push_back(c->shortName);
    return out;
}

std::unique_ptr<Platform::Object> Reflect::Instantiate(const std::string& classFullName) {
    const Platform::ClassInfo* c = Platform::ClassRegistry::Instance().FindByName(classFullName);
    return c ? Instantiate(*c) : nullptr;
}

std::unique_ptr<Platform::Object> Reflect::Instantiate(const Platform::ClassInfo& cls) {
    // A class can be registered without a create function; it then gives null, as an unknown name
    // does.
    return cls.create ? cls.create() : nullptr;
}

}  // namespace ArvoTools::Reflection

namespace ArvoTools {

const std::string& SerializedType::FullName() const {
    // The root name is stored in typeName, so the first read of an empty reference changes what is
    // later saved or compared.
    if (typeName.empty()) const_cast<SerializedType*>(this)->typeName = Platform::ClassRegistry::kRootName;
    return typeName;
}

std::string SerializedType::ClassName() const {
    const Platform::ClassInfo* c = Type();
    return c ? c->shortName : std::string();
}

const Platform::ClassInfo* SerializedType::Type() const {
    return Platform::ClassRegistry::Instance().FindByName(FullName());
}

}  // namespace ArvoTools
