#pragma once
// Draws materials once, ahead of time and out of sight, so that the GL driver has what it needs
// for them before they show. A software rasteriser (Mesa's llvmpipe) compiles machine code for
// each shader and drawing state the first time a draw meets it (blending, depth writes, the
// formats and filtering of the bound textures, the frame's formats), which makes the frame in
// which a new room or product first shows take a tenth of a second to most of a second. The
// warm-up draws each material as the renderer would draw it in a view of few objects and in a
// view of many (which lays depth first, see RenderSettings::depthPrepass), into a small
// off-screen target of the frame's formats, in a reflection probe's faces, and with a reflection
// cube bound; so it also uploads the material's textures. For the probe's faces it keeps a small
// probe of its own, which it destroys when the queue is empty.
//
//   ShaderWarmUp::Of(engine).AddObjects(roomRoot);           // materials of objects out of sight
//   ShaderWarmUp::Of(engine).AddMaterials(standInMaterials);   // materials of objects to come
//
// Each material is drawn on a stand-in: a small triangle of its own in front of the warm-up's
// camera, which sits far below the scene and draws only the stand-ins' layer, into its own
// target (Camera::Render); nothing of it reaches the screen. The work is spread over frames:
// each frame draws at most `newLooksPerFrame` looks the warm-up has not drawn before (a look
// being what the driver compiles for: shader, keywords, see-through colour, which texture
// slots are filled and how those textures sample, reflections), and any number of materials
// whose look it has drawn already. While work is pending the engine is kept awake. Without a
// renderer attached (logic tests, the null device) there is nothing to compile and the queue is
// dropped. Main thread only.
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace Platform {

class Camera;
class Engine;
class Material;
class MeshRenderer;
class ReflectionProbe;
class SceneObject;

class ShaderWarmUp : public Component {
public:
    // The layer of the stand-ins, the only one the warm-up's camera draws.
    static constexpr int kStandInLayer = 2;
    // Where the warm-up sits: far below anything a scene camera sees.
    static constexpr float kDepthBelowScene = 10000.0f;

    // The engine's warm-up, made on first use on an object of its own.
    static ShaderWarmUp& Of(Engine& engine);

    // The materials of the enabled mesh renderers under `root`, as they are now.
    void AddObjects(const SceneObject& root);
    // Materials of objects that do not exist yet, as a renderer with this reflection setting
    // would draw them. Null entries are skipped.
    void AddMaterials(const std::vector<std::shared_ptr<Material>>& materials, bool useReflectionProbes = true);

    // Drops what is queued (what was drawn stays prepared): the scene is about to show
    // something else first.
    void Cancel();
    // Materials queued and not yet drawn in every kind of view, and their variant keys.
    size_t Pending() const;
    std::set<std::string> PendingKeys() const;
    // What the driver compiles for a material drawn by a renderer with this reflection setting
    // (see above); materials with the same key need no new code.
    static std::string VariantKey(const Material& material, bool useReflectionProbes);

    int newLooksPerFrame = 1;
    int materialsPerFrame = 24;

    void Update() override;
    void OnDestroy() override;

private:
    // The views a material is drawn in, in this order: the frame's formats in a view of few
    // draws and in one that lays depth first; the reflection probe's faces (its depth buffer
    // has no stencil) in both; and the frame's formats again with a reflection cube bound, as
    // the room draws once its probe has rendered, for renderers that use reflections.
    enum Pass { kFew, kMany, kProbeFew, kProbeMany, kReflectFew, kReflectMany, kPasses };
    static constexpr unsigned kAllPasses = (1u << kPasses) - 1;
    // Frames to wait for the probe to be drawn before concluding that nothing draws probes.
    static constexpr int kProbeWaitFrames = 3;
    struct Entry {
        std::shared_ptr<Material> material;
        bool reflections = true;
        std::string key;
        unsigned done = 0;  // bit per Pass
    };
    static bool Opaque(const Entry& e);
    // The next entries of a pass within this frame's budget of new looks (which it lowers).
    std::vector<Entry*> NextGroup(int pass, int& budget);
    void MarkDone(const std::vector<Entry*>& group, int pass);
    // Each entry once, its opaque ones repeated until at least `minOpaque` opaque draws show.
    void ShowStandIns(const std::vector<Entry*>& entries, size_t minOpaque);
    void HideStandIns();
    Camera& View();
    ReflectionProbe* Probe();
    MeshRenderer& StandIn(size_t index);
    void Finish();

    std::list<Entry> queue_;  // a list: groups point into it across frames
    std::set<std::string> seen_[kPasses];
    std::vector<SceneObject*> standIns_;
    SceneObject* camera_ = nullptr;
    SceneObject* probe_ = nullptr;
    std::vector<Entry*> probeGroup_;  // shown for the probe's faces this frame
    int probePass_ = kProbeFew;
    int probeWaits_ = 0;
    bool probeRendered_ = false;
};

}  // namespace Platform
