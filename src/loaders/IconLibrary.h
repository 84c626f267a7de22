#pragma once
// The small pictures shown next to rooms, one per room type, named after the SubAreaType member
// ("Bathroom", "Kitchen", ...). Packaged with the app: the resource "IconLibrary" is
// assets/IconLibrary.json, whose entries name PNG files under assets/.
//
// Instance() loads the shared library on first use (and again after ResetInstance). Lookups
// ignore letter case. Main thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Texture.h"

namespace Velto {

struct IconLibraryData {
    IconLibraryData(std::shared_ptr<Platform::Texture> icon, std::string name)
        : Icon(std::move(icon)), Name(std::move(name)) {}
    std::shared_ptr<Platform::Texture> Icon;
    std::string Name;
};

class IconLibrary {
public:
    std::vector<IconLibraryData> Data;

    static std::shared_ptr<IconLibrary> Instance();
    static void ResetInstance();

    // The library from the JSON text of a library resource; icon files are read from the
    // packaged resources. Entries that do not read are left out with a log line.
    static std::shared_ptr<IconLibrary> FromJson(std::string_view json);

    bool HasIcon(std::string_view name) const;
    // The first entry's icon whose name equals name ignoring letter case; null when none does.
    std::shared_ptr<Platform::Texture> GetIconByName(std::string_view name) const;
};

}  // namespace Velto
