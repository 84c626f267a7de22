#pragma once
// Draws a frame: every active camera (in increasing depth) renders the mesh renderers on its
// culling mask that can show in its view into its target or the screen with the room shader, lit by the nearest point
// lights and the reflection probe, each mesh at the level of detail its distance allows: opaque sub-meshes of a shared mesh whose materials look alike
// as one instanced draw, then the transparent ones blended, farthest first (DrawList.h); then
// outlines; then the UI batch over the screen. Reflection
// probes that asked for it render their cube map first.
//
// Owned by the app (or a test) together with the GL context; Attach() plugs RenderFrame into
// the engine's render phase. Nothing else in the app touches GL.
#include <memory>
#include <string>

#include "platform/Math.h"
#include "platform/Texture.h"
#include "platform/render/DrawList.h"
#include "platform/render/GpuResources.h"
#include "platform/render/Shader.h"
#include "platform/ui/UIBatch.h"

namespace Platform {

class Camera;
class Engine;
class GLContext;
class ReflectionProbe;

struct RenderSettings {
    Color ambientSky{0.55f, 0.57f, 0.60f, 1};
    Color ambientGround{0.42f, 0.41f, 0.40f, 1};
    Vector3 sunDirection{0.35f, 0.8f, 0.45f};  // towards the light
    Color sunColor{0.25f, 0.24f, 0.22f, 1};
    // Drawn when no camera renders to the screen.
    Color emptyScreenColor{0.86f, 0.88f, 0.90f, 1};
    // Copies of one look on one mesh as one instanced draw; off, every renderer draws alone.
    // The renderer starts with DefaultBatchDraws() for its GL driver.
    bool batchDraws = true;
    // Opaque draws lay their depth first with a shader that only writes depth, so the lit
    // shader runs once per pixel instead of once per covering surface (the software renderer
    // pays per shaded pixel); only in views of at least kPrepassMinDraws opaque draws.
    bool depthPrepass = true;
    static constexpr size_t kPrepassMinDraws = 24;
    // Hands the draw calls so far to the driver after every this many calls and after the depth
    // pass (0: not by calls). Mesa's llvmpipe sets up every call on the calling thread and
    // rasterises only what it was handed, in its worker threads: handed over as it goes, the
    // workers draw while the later calls are still being set up; but every hand-over costs the
    // workers another pass over the frame's tiles.
    int submitEvery = 0;
    // Hands the calls over once this many triangles were set up since the last hand-over (0:
    // not by triangles). The set-up on the calling thread grows with the triangles, the cost of
    // a hand-over does not: a light frame goes in one, a heavy one in several. Both 0: once,
    // when the frame is presented or read. The renderer starts with DefaultSubmitTriangles()
    // for its GL driver.
    long submitTriangles = 0;
    // Levels of detail: each mesh renderer draws the coarsest level of its mesh whose error
    // covers at most this many pixels at its distance (DrawList.h), the same in every pass of a
    // view and in the reflection probe's faces; 0: always the full mesh.
    float detailPixelError = kDefaultDetailPixelError;
    // Only the frames whose picture is read are drawn: the engine's frames draw nothing and
    // ReadScreen (a screenshot) draws the scene as it stands first. For scripted headless runs
    // that check what happens and save pictures, where nobody looks at the frames between.
    bool drawOnlyForPictures = false;
};

struct RenderStats {
    int drawCalls = 0;    // 3D and UI together
    int uiDrawCalls = 0;
    long triangles = 0;
};

class Renderer {
public:
    explicit Renderer(GLContext& context);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Instancing pays on a GPU, where a draw call costs the CPU more than its vertices; a
    // software rasteriser (Mesa's llvmpipe, softpipe, SwiftShader) runs every instance's
    // vertices through its generic path and draws the same room slower instanced than one call
    // each (bench_products_room). True unless the current context's renderer is one of those.
    static bool DefaultBatchDraws();
    // 0: calls are handed over by triangles (DefaultSubmitTriangles), not by their number.
    static int DefaultSubmitEvery();
    // 32,768 on a software rasteriser (see RenderSettings::submitTriangles), 0 on a GPU, whose
    // driver starts on queued work by itself. By calls (every 32) the furnished room of
    // bench_products_room took 17.6-18.8 ms against 13.2-15.6 ms in one hand-over once its
    // meshes were drawn at their level of detail (2,400 triangles); by triangles it goes in one,
    // and a room of 180,000 triangles still in several.
    static long DefaultSubmitTriangles();

    // Start-up check of the packaged shaders and the font: false with one line naming the file.
    static bool CheckAssets();

    // Detach before the engine is destroyed.
    void Attach(Engine& engine);
    void Detach();
    // Renders every camera and the UI into the screen, and presents.
    void RenderFrame();
    // Renders one camera now into its target (Camera::Render while attached).
    void RenderCameraNow(Camera& camera);
    // The screen as last drawn (row 0 at the bottom); drawn now with drawOnlyForPictures.
    std::shared_ptr<Texture> ReadScreen();
    // PNG of the screen as last drawn; false (logged) when it cannot be written.
    bool SaveScreenshot(const std::string& path);
    const RenderStats& LastStats() const { return stats_; }
    GpuResources& Resources() { return resources_; }
    RenderSettings settings;

private:
    void RenderCamera(Camera& camera);
    void RenderProbe(ReflectionProbe& probe);
    // pixelsPerMetre: PixelsPerMetre of the view's projection and viewport, for the levels of detail.
    void DrawScene(const Matrix4& viewProj, const Vector3& eye, int cullingMask, bool mirroredView, float pixelsPerMetre);
    void DrawUI();
    void CountSubmit(long triangles);
    void Submit();

    GLContext& context_;
    GpuResources resources_;
    ShaderLibrary shaders_;
    UI::UIBatch uiBatch_;
    RenderStats stats_;
    DetailChooser detail_;
    int sinceSubmit_ = 0;  // draw calls not yet handed to the driver
    long trianglesSinceSubmit_ = 0;
    Engine* engine_ = nullptr;
    int hook_ = 0;
    uint32_t uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
    uint32_t instanceVbo_ = 0;  // model matrices of an instanced draw
    uint32_t probeFbo_ = 0, probeDepth_ = 0;
    int probeDepthSize_ = 0;
    uint32_t activeProbeCube_ = 0;
};

// Encodes RGBA pixels (row 0 at the bottom) as PNG; false (logged) on failure.
bool WritePng(const std::string& path, const Texture& image);

}  // namespace Platform
