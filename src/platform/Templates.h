#pragma once
// Object templates (prefabs): named factories that fill a new scene object with
// its components and children. A template's identity is its id, fixed when it
// is registered; two templates never share one.
#include <functional>
#include <string>
#include <vector>

namespace Platform {

class Engine;
class SceneObject;
class Transform;

struct TemplateInfo {
    int id = 0;
    std::string name;
    bool active = true;  // whether an instance starts active
    std::function<void(SceneObject&)> build;
};

class Templates {
public:
    static Templates& Instance();

    // Registers or replaces a template by name; returns its id.
    int Register(const std::string& name, std::function<void(SceneObject&)> build, bool active = true);
    const TemplateInfo* Find(const std::string& name) const;
    const TemplateInfo* Find(int id) const;

    // Creates an object from the template at the origin, named after it.
    SceneObject* Instantiate(Engine& engine, const TemplateInfo& info, Transform* parent = nullptr) const;
    SceneObject* Instantiate(Engine& engine, const std::string& name, Transform* parent = nullptr) const;

private:
    std::vector<TemplateInfo> templates_;
};

}  // namespace Platform
