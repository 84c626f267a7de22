#pragma once
// Classes by name: what stored data (flow rules, menus) uses to name event classes.
#include <memory>
#include <string>
#include <vector>

#include "platform/ClassRegistry.h"

namespace ArvoTools::Reflection {

class Reflect {
public:
    // Non-abstract registered classes deriving from basetype, with basetype first when allowed.
    static std::vector<const Platform::ClassInfo*> GetAllTypesOf(const std::string& basetypeFullName,
                                                                 bool allowBaseType);
    static std::vector<std::string> GetAlltypeStringsOf(const std::string& basetypeFullName, bool allowBaseType);
    // A new object of the class with this full name; null when no creatable class has it.
    static std::unique_ptr<Platform::Object> Instantiate(const std::string& classFullName);
    static std::unique_ptr<Platform::Object> Instantiate(const Platform::ClassInfo& cls);
};

}  // namespace ArvoTools::Reflection

namespace ArvoTools {

// A reference to a class that stored data can hold: its full name.
class SerializedType {
public:
    SerializedType() = default;
    explicit SerializedType(std::string fullName) : typeName(std::move(fullName)) {}

    std::string typeName;

    // An empty name becomes the engine's base object class at the first resolution;
    // nothing ever listens to that class.
    const std::string& FullName() const;
    std::string ClassName() const;
    // The resolved class, or null when the name matches no registered class.
    const Platform::ClassInfo* Type() const;
    const std::string& ToString() const { return FullName(); }
};

// Editor hint for a SerializedType field; kept so stored data stays describable.
struct TypeDropDownAttribute {
    std::vector<std::string> items;
    std::string basetype;
    bool allowBaseType = false;
};

}  // namespace ArvoTools
