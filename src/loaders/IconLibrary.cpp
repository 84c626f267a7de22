/*
 * Loads a list of named icons from packaged JSON and looks them up by name. Instance builds the
 * shared library once through FromJson, which checks each entry, reads its file and has
 * ImageConverter decode it; only entries that pass every step reach Data. Lookups scan Data in
 * file order, so for a duplicate name the first entry wins. FromJson never returns null: a text
 * that does not parse gives an empty library.
 */
#include "loaders/IconLibrary.h"

#include <boost/json.hpp>

#include "loaders/ImageConverter.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Storage.h"

namespace Velto {

namespace {

// The single slot that Instance fills and ResetInstance empties; being a function-local static, it
// is built on first use.
std::shared_ptr<IconLibrary>& Held() {
    static std::shared_ptr<IconLibrary> instance;
    return instance;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded, whatever the locale; other bytes, such as those of accented
        // letters, have to match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Icon files are packaged resources: a relative path that stays inside assets/.
bool IsSafeResourcePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // The bound includes path.size() so that a trailing slash leads to one more, empty part and is
    // refused: "icons/" fails on it, "a//b" on its empty middle part, "a/../b" on the dots, while
    // "icons/bath.png" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::shared_ptr<IconLibrary> IconLibrary::Instance() {
    std::shared_ptr<IconLibrary>& held = Held();
    if (!held) {
        std::optional<std::string> json = Platform::Storage::ReadAsset("IconLibrary.json");
        if (!json) {
            Platform::Log::Error("[IconLibrary.Instance] resource IconLibrary not found");
            // An empty library is held rather than null, so callers can use the result directly
            // and the missing resource is not looked for again until ResetInstance.
            held = std::make_shared<IconLibrary>();
        } else {
            held = FromJson(*json);
        }
        Platform::Process::Enrol("IconLibrary", &IconLibrary::ResetInstance);
    }
    return held;
}

// Drops only the shared slot: a caller that still holds the library keeps it alive, while the next
// Instance call loads a new one.
void IconLibrary::ResetInstance() { Held().reset(); }

std::shared_ptr<IconLibrary> IconLibrary::FromJson(std::string_view json) {
    auto library = std::make_shared<IconLibrary>();
    boost::system::error_code ec;
    // With an error code passed in, malformed JSON is reported through ec instead of an exception
    // and ends in the empty library below.
    boost::json::value root = boost::json::parse(json, ec);
    const boost::json::array* entries = nullptr;
    if (!ec && root.is_object()) {
        if (const boost::json::value* data = root.as_object().if_contains("Data")) {
            entries = data->if_array();
        }
    }
    if (entries == nullptr) {
        Platform::Log::Error("[IconLibrary.FromJson] library does not read: expected an object with a \"Data\" list");
        return library;
    }
    for (const boost::json::value& entry : *entries) {
        const boost::json::object* object = entry.if_object();
        const boost::json::value* name = object ? object->if_contains("Name") : nullptr;
        const boost::json::value* icon = object ? object->if_contains("Icon") : nullptr;
        if (name == nullptr || !name->is_string() || icon == nullptr || !icon->is_string()) {
            Platform::Log::Warning("[IconLibrary.FromJson] entry without \"Name\" and \"Icon\" texts left out");
            continue;
        }
        const std::string nameText(name->as_string());
        const std::string path(icon->as_string());
        if (!IsSafeResourcePath(path)) {
            Platform::Log::Warning("[IconLibrary.FromJson] " + nameText + ": icon path \"" + path +
                                   "\" is not a packaged resource");
            continue;
        }
        std::optional<std::string> bytes = Platform::Storage::ReadAsset(path);
        if (!bytes) {
            Platform::Log::Warning("[IconLibrary.FromJson] " + nameText + ": icon " + path + " not found");
            continue;
        }
        std::shared_ptr<Platform::Texture> texture = ImageConverter::ParseTexture(
            nameText, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        if (!texture) {
            continue;  // ParseTexture logged why
        }
        library->Data.emplace_back(std::move(texture), nameText);
    }
    return library;
}

bool IconLibrary::HasIcon(std::string_view name) const {
    for (const IconLibraryData& entry : Data) {
        if (EqualsIgnoreCase(entry.Name, name)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<Platform::Texture> IconLibrary::GetIconByName(std::string_view name) const {
    for (const IconLibraryData& entry : Data) {
        if (EqualsIgnoreCase(entry.Name, name)) {
            // The caller shares ownership of the texture, so it outlives a later ResetInstance.
            return entry.Icon;
        }
    }
    return nullptr;
}

}  // namespace Velto
