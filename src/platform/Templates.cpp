/*
 * Keeps a process-wide list of named object factories and builds scene objects from them. Register
 * fills the list, Find looks up by name or id, and Instantiate has the engine create the object
 * before the factory fills it.
 */
#include "platform/Templates.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace Platform {

Templates& Templates::Instance() {
    static Templates t;
    return t;
}

// Replacing a template keeps its id. Registering a new name can move the list in memory, so
// pointers from Find should not be kept across it.
int Templates::Register(const std::string& name, std::function<void(SceneObject&)> build, bool active) {
    for (auto& t : templates_) {
        if (t.name == name) {
            t.build = std::move(build);
            t.active = active;
            return t.id;
        }
    }
    TemplateInfo info;
    info.id = static_cast<int>(templates_.size()) + 1;
    info.name = name;
    info.active = active;
    info.build = std::move(build);
    templates_.push_back(std::move(info));
    return templates_.back().id;
}

const TemplateInfo* Templates::Find(const std::string& name) const {
    for (const auto& t : templates_)
        if (t.name == name) return &t;
    return nullptr;
}

const TemplateInfo* Templates::Find(int id) const {
    if (id < 1 || id > static_cast<int>(templates_.size())) return nullptr;
    // Ids are positions plus one, so id 3 is at index 2; this holds because entries are never
    // removed or reordered.
    return &templates_[static_cast<size_t>(id - 1)];
}

SceneObject* Templates::Instantiate(Engine& engine, const TemplateInfo& info, Transform* parent) const {
    SceneObject& o = engine.CreateObject(info.name, parent);
    // Built inactive and switched on afterwards, so that Awake sees every component.
    o.SetActive(false);
    if (info.build) info.build(o);
    if (info.active) o.SetActive(true);
    return &o;
}

SceneObject* Templates::Instantiate(Engine& engine, const std::string& name, Transform* parent) const {
    const TemplateInfo* info = Find(name);
    if (!info) {
        Log::Error("Template '" + name + "' is not registered");
        return nullptr;
    }
    return Instantiate(engine, *info, parent);
}

}  // namespace Platform
