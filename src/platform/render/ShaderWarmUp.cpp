#include "platform/render/ShaderWarmUp.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/SceneObject.h"
#include "platform/Texture.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderTarget.h"

namespace Platform {

namespace {

// The target's size does not matter to the driver, only its formats, which are the frame's
// (RenderTarget is what the headless frame is made of).
constexpr int kTargetSize = 8;

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

std::shared_ptr<Mesh> StandInMesh() {
    // Its own mesh per stand-in, so that stand-ins are never drawn as one instanced call.
    auto mesh = std::make_shared<Mesh>("Shader warm-up triangle");
    mesh->SetVertices({{-0.01f, -0.01f, 0.0f}, {0.0f, 0.01f, 0.0f}, {0.01f, -0.01f, 0.0f}});
    mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->SetUV({{0, 0}, {0.5f, 1}, {1, 0}});
    mesh->SetTriangles({0, 1, 2}, 0);
    return mesh;
}

}  // namespace

ShaderWarmUp& ShaderWarmUp::Of(Engine& engine) {
    for (ShaderWarmUp* w : engine.FindObjectsOfType<ShaderWarmUp>())
        if (!w->IsDestroyed()) return *w;
    SceneObject& object = engine.CreateObject("Shader warm-up");
    object.GetTransform().SetPosition(Vector3(0.0f, -kDepthBelowScene, 0.0f));
    return object.AddComponent<ShaderWarmUp>();
}

std::string ShaderWarmUp::VariantKey(const Material& material, bool useReflectionProbes) {
    std::string key = material.ShaderName();
    for (const std::string& k : material.Keywords()) key += " " + k;
    key += material.GetColor("_EchoColor").a < 0.999f ? " |blend" : " |";
    for (const char* slot : {"_MainTex", "_MainTex2", "_SpecTex", "_GlossTex"}) {
        key += std::string(" ") + slot + ":";
        const std::shared_ptr<Texture> t = material.GetTexture(slot);
        if (!t || t->GetWidth() <= 0 || t->GetHeight() <= 0) {
            key += "white";
            continue;
        }
        key += t->GetMipmaps() ? "mip" : "lin";
        key += PowerOfTwo(t->GetWidth()) && PowerOfTwo(t->GetHeight()) ? ",pot" : ",npot";
        // See-through texels split the main texture's draw in an opaque and a blended part.
        if (std::string_view(slot) == "_MainTex" &&
            std::any_of(t->GetPixels().begin(), t->GetPixels().end(), [](const Color32& c) { return c.a < 250; }))
            key += ",see-through";
    }
    key += useReflectionProbes ? " |reflect" : " |no-reflect";
    return key;
}

void ShaderWarmUp::AddObjects(const SceneObject& root) {
    if (root.IsDestroyed()) return;
    std::vector<MeshRenderer*> renderers = root.GetComponentsInChildren<MeshRenderer>(true);
    for (MeshRenderer* r : renderers) {
        if (!r->Enabled() || r->IsDestroyed() || r->Object().IsDestroyed()) continue;
        AddMaterials(r->sharedMaterials, r->useReflectionProbes);
    }
}

void ShaderWarmUp::AddMaterials(const std::vector<std::shared_ptr<Material>>& materials, bool useReflectionProbes) {
    for (const auto& m : materials) {
        if (!m) continue;
        Entry e;
        e.material = m;
        e.reflections = useReflectionProbes;
        e.key = VariantKey(*m, useReflectionProbes);
        queue_.push_back(std::move(e));
    }
}

size_t ShaderWarmUp::Pending() const { return queue_.size(); }

std::set<std::string> ShaderWarmUp::PendingKeys() const {
    std::set<std::string> keys;
    for (const Entry& e : queue_) keys.insert(e.key);
    return keys;
}

void ShaderWarmUp::Cancel() { Finish(); }

Camera& ShaderWarmUp::View() {
    if (!camera_ || camera_->IsDestroyed()) {
        SceneObject& object = Object().GetEngine().CreateObject("Shader warm-up camera", &GetTransform());
        object.GetTransform().SetLocalPosition(Vector3(0.0f));
        auto& camera = object.AddComponent<Camera>();
        camera.cullingMask = 1 << kStandInLayer;
        camera.clearFlags = CameraClearFlags::Depth;
        camera.targetTexture = std::make_shared<RenderTarget>(kTargetSize, kTargetSize);
        // Drawn only through Render(): a disabled camera is neither the main camera nor part of
        // the frame.
        camera.SetEnabled(false);
        camera_ = &object;
    }
    return *camera_->GetComponent<Camera>();
}

MeshRenderer& ShaderWarmUp::StandIn(size_t index) {
    while (standIns_.size() <= index) {
        SceneObject& object =
            Object().GetEngine().CreateObject("Shader warm-up stand-in " + std::to_string(standIns_.size()), &GetTransform());
        object.SetLayer(kStandInLayer);
        // In front of the camera, one step further back each, so that their order is fixed.
        object.GetTransform().SetLocalPosition(Vector3(0.0f, 0.0f, 1.0f + 0.01f * static_cast<float>(standIns_.size())));
        object.AddComponent<MeshFilter>().mesh = StandInMesh();
        auto& renderer = object.AddComponent<MeshRenderer>();
        renderer.castShadows = false;
        renderer.SetEnabled(false);
        standIns_.push_back(&object);
    }
    return *standIns_[index]->GetComponent<MeshRenderer>();
}

bool ShaderWarmUp::Opaque(const Entry& e) { return e.material->GetColor("_EchoColor").a >= 0.999f; }

void ShaderWarmUp::ShowStandIns(const std::vector<Entry*>& entries, size_t minOpaque) {
    std::vector<const Entry*> drawn(entries.begin(), entries.end());
    std::vector<const Entry*> repeatable;
    for (const Entry* e : entries)
        if (Opaque(*e)) repeatable.push_back(e);
    size_t opaqueCount = repeatable.size();
    for (size_t i = 0; opaqueCount < minOpaque && !repeatable.empty(); ++i, ++opaqueCount)
        drawn.push_back(repeatable[i % repeatable.size()]);
    for (size_t i = 0; i < drawn.size(); ++i) {
        MeshRenderer& r = StandIn(i);
        r.SetMaterial(drawn[i]->material);
        r.useReflectionProbes = drawn[i]->reflections;
        r.SetEnabled(true);
    }
}

void ShaderWarmUp::HideStandIns() {
    for (SceneObject* s : standIns_) {
        MeshRenderer* r = s->GetComponent<MeshRenderer>();
        r->SetEnabled(false);
        r->sharedMaterials.clear();  // the stand-ins keep no material (nor its textures) alive
    }
}

ReflectionProbe* ShaderWarmUp::Probe() {
    if (!probe_ || probe_->IsDestroyed()) {
        SceneObject& object = Object().GetEngine().CreateObject("Shader warm-up probe", &GetTransform());
        object.GetTransform().SetLocalPosition(Vector3(0.0f));
        auto& probe = object.AddComponent<ReflectionProbe>();
        probe.resolution = 8;  // a power of two, as the room's, which is all its sampling depends on
        probe.SetEnabled(false);
        probe_ = &object;
    }
    return probe_->GetComponent<ReflectionProbe>();
}

std::vector<ShaderWarmUp::Entry*> ShaderWarmUp::NextGroup(int pass, int& budget) {
    std::vector<Entry*> group;
    std::set<std::string> newKeys;
    const bool few = pass == kFew || pass == kProbeFew || pass == kReflectFew;
    // A view of few draws must stay below the number that lays depth first.
    const int cap = few ? std::min<int>(materialsPerFrame, RenderSettings::kPrepassMinDraws - 1) : materialsPerFrame;
    for (Entry& e : queue_) {
        if (e.done & (1u << pass)) continue;
        const bool known = seen_[pass].count(e.key) || newKeys.count(e.key);
        if (!known && static_cast<int>(newKeys.size()) >= budget) continue;
        if (static_cast<int>(group.size()) >= cap) break;
        if (!known) newKeys.insert(e.key);
        group.push_back(&e);
    }
    budget -= static_cast<int>(newKeys.size());
    return group;
}

void ShaderWarmUp::MarkDone(const std::vector<Entry*>& group, int pass) {
    for (Entry* e : group) {
        e->done |= 1u << pass;
        seen_[pass].insert(e->key);
    }
}

void ShaderWarmUp::Update() {
    if (queue_.empty()) return;
    Object().GetEngine().KeepAwake();

    // The probe's faces were drawn in the last frame's render phase.
    if (!probeGroup_.empty()) {
        ReflectionProbe* probe = Probe();
        if (probe && !probe->RenderRequested()) {
            MarkDone(probeGroup_, probePass_);
            probeRendered_ = true;
        } else if (++probeWaits_ > kProbeWaitFrames) {
            // No renderer draws probes here: nothing to prepare for them.
            for (Entry& e : queue_)
                e.done |= (1u << kProbeFew) | (1u << kProbeMany) | (1u << kReflectFew) | (1u << kReflectMany);
        } else {
            return;  // still waiting, the stand-ins still shown
        }
        HideStandIns();
        probeGroup_.clear();
    }

    int budget = newLooksPerFrame;
    for (int pass = 0; pass < kPasses && budget > 0; ++pass) {
        // Reflections only for renderers that use them, and only once a cube exists to reflect.
        if (pass == kReflectFew || pass == kReflectMany) {
            for (Entry& e : queue_)
                if (!e.reflections) e.done |= 1u << pass;
            if (!probeRendered_) {
                bool waiting = false;
                for (const Entry& e : queue_) waiting = waiting || !(e.done & (1u << pass));
                if (waiting) break;
                continue;
            }
        }
        std::vector<Entry*> group = NextGroup(pass, budget);
        if (group.empty()) continue;
        const bool few = pass == kFew || pass == kProbeFew || pass == kReflectFew;
        // A view of only see-through draws lays no depth: an opaque look of the room shader is
        // repeated to reach the number of draws that lays it.
        Entry filler;
        std::vector<Entry*> drawn = group;
        if (!few && std::none_of(group.begin(), group.end(), [](const Entry* e) { return Opaque(*e); })) {
            filler.material = Material::Create();
            drawn.push_back(&filler);
        }
        const size_t minOpaque = few ? 0 : RenderSettings::kPrepassMinDraws;
        if (pass == kProbeFew || pass == kProbeMany) {
            // Drawn by the renderer's probe pass, into a cube face with the probe's depth buffer.
            ShowStandIns(drawn, minOpaque);
            ReflectionProbe* probe = Probe();
            probe->SetEnabled(true);
            probe->RenderProbe();
            probeGroup_ = group;
            probePass_ = pass;
            probeWaits_ = 0;
            break;  // the rest waits until the probe has drawn
        }
        ShowStandIns(drawn, minOpaque);
        const bool rendered = View().Render();
        HideStandIns();
        if (!rendered) {
            Finish();  // nothing draws: no driver to prepare
            return;
        }
        MarkDone(group, pass);
    }
    queue_.remove_if([](const Entry& e) { return e.done == kAllPasses; });
    if (queue_.empty()) Finish();
}

void ShaderWarmUp::Finish() {
    queue_.clear();
    probeGroup_.clear();
    HideStandIns();
    // The scene's own probe is the one to reflect.
    if (probe_ && !probe_->IsDestroyed()) {
        Object().GetEngine().Destroy(*probe_);
        probe_ = nullptr;
    }
    probeRendered_ = false;
}

void ShaderWarmUp::OnDestroy() {
    queue_.clear();
    probeGroup_.clear();
    standIns_.clear();
    camera_ = nullptr;
    probe_ = nullptr;
}

}  // namespace Platform
