#pragma once
// Cut-through volumes: an invisible box that makes the room shader leave out the pixels of
// other renderers that lie inside it (a built-in oven shows through the cabinet around it).
//
//   auto& cut = box.AddComponent<Velto::CutThrough>();   // box: a unit cube, scaled and placed
//   cut.Targets.push_back(cabinetRenderer.MakeRef<Platform::MeshRenderer>());
//   material->EnableKeyword("ECHO_MC_CULLER_ON");          // on each target's material
//
// Every frame (LateUpdate, so that the box and the targets have moved already) each target's
// shared materials get "_CullerSpace" = the world-to-local matrix of the box's own renderer;
// the shader discards fragments whose position in that space lies within -0.5..0.5 on all
// three axes. A target that no longer exists is dropped from Targets.
//
// Several boxes at once: a material holds one "_CullerSpace", so renderers that several boxes
// cut need materials of their own per box (Product gives each cut sub-product its own material
// instances). A renderer that no box lists is drawn as before. A material with the keyword but
// without "_CullerSpace" is not drawn at all (the shader's matrix is then zero, which puts every
// point inside the box): set the keyword and the target together. Main thread.
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"

namespace Platform {
class MeshFilter;
class MeshRenderer;
}  // namespace Platform

namespace Velto {

class CutThrough : public Platform::Component {
public:
    std::vector<Platform::Ref<Platform::MeshRenderer>> Targets;

    void LateUpdate() override;
    // A box that goes (disabled or destroyed) gives its targets back whole: their
    // "_CullerSpace" then places every point far outside any box.
    void OnDisable() override;
    // The per-frame work, callable directly (tests, or after moving the box mid-frame).
    void UpdateTargets();

    // Its own mesh filter and renderer, looked up on first use and cached (null without).
    Platform::MeshFilter* OwnMeshFilter();
    Platform::MeshRenderer* OwnRenderer();

private:
    Platform::Ref<Platform::MeshFilter> meshFilter_;
    Platform::Ref<Platform::MeshRenderer> renderer_;
    bool looked_ = false;
};

// Makes a cut-through-sized box around an object when it starts: a cube child at the object's
// origin, scaled to rend's world bounds times (0.9, 1, 0.9), its renderer disabled.
class CutoutCubeCreator : public Platform::Component {
public:
    Platform::Ref<Platform::MeshRenderer> rend;

    void Start() override;
    // The cube made at Start (null before, or when rend was not set).
    Platform::SceneObject* Cube() const { return cube_.Get(); }

private:
    Platform::Ref<Platform::SceneObject> cube_;
};

}  // namespace Velto
