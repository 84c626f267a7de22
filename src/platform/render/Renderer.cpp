/*
 * Draws a frame with OpenGL ES: reflection probes first, then the cameras, then the UI, and
 * presents the result. RenderFrame drives this from the engine's render phase; cameras and probe
 * faces both end in DrawScene, which collects draw items, groups them into batches and issues the
 * calls. GL state carries over from one step to the next, so each step sets what it depends on and
 * restores what a later clear or draw would trip over. The probe cube chosen at the start of a
 * frame is shared by the camera views that follow. Screen read-back and PNG saving sit on top of
 * the same path.
 */
#include "platform/render/Renderer.h"

#include "platform/image/ImageEncoding.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Storage.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/GLContext.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTarget.h"
#include "platform/ui/Font.h"

namespace Platform {

namespace {
// Also the fallback in DrawScene when a material's own shader cannot be had.
const char* const kRoomShader = kRoomShaderName;

// The program must already be in use, since glUniform1i writes to the current one. A name the
// shader variant lacks gives a negative location, and then nothing is bound.
void SetTexture(ShaderProgram& p, const char* name, int unit, uint32_t id, GLenum target = GL_TEXTURE_2D) {
    int loc = p.Uniform(name);
    if (loc < 0) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(target, id);
    glUniform1i(loc, unit);
}
}  // namespace

// The defaults depend on the GL driver's name, so the context has to be current by now for a
// software rasteriser to be recognised. Otherwise the hardware defaults apply.
Renderer::Renderer(GLContext& context) : context_(context) {
    settings.batchDraws = DefaultBatchDraws();
    settings.submitEvery = DefaultSubmitEvery();
    settings.submitTriangles = DefaultSubmitTriangles();
}

namespace {
// Looks for known software drivers in the GL_RENDERER string. No context, a null string or an
// unknown name all count as hardware.
bool SoftwareRasteriser() {
    if (!GLContext::HasCurrent()) return false;
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    for (const char* software : {"llvmpipe", "softpipe", "SwiftShader"})
        if (renderer.find(software) != std::string::npos) return true;
    return false;
}
}  // namespace

bool Renderer::DefaultBatchDraws() { return !SoftwareRasteriser(); }

int Renderer::DefaultSubmitEvery() { return 0; }

// 0 switches the triangle limit off; a software rasteriser gets its work in portions of about
// 32768 triangles.
long Renderer::DefaultSubmitTriangles() { return SoftwareRasteriser() ? 32768 : 0; }

// Flushes once either enabled limit is reached. With a triangle limit of 32768, draws of 20000 and
// 15000 triangles add up to 35000, so the second one triggers Submit and both counters restart at
// 0. The check follows the draw, so a portion may exceed the limit.
void Renderer::CountSubmit(long triangles) {
    ++sinceSubmit_;
    trianglesSinceSubmit_ += triangles;
    if ((settings.submitEvery > 0 && sinceSubmit_ >= settings.submitEvery) ||
        (settings.submitTriangles > 0 && trianglesSinceSubmit_ >= settings.submitTriangles))
        Submit();
}

void Renderer::Submit() {
    if (sinceSubmit_ == 0) return;
    glFlush();
    sinceSubmit_ = 0;
    trianglesSinceSubmit_ = 0;
}

// Detach comes first because the engine hook and the camera callback both capture this object. The
// GL names can be deleted only while a context is current.
Renderer::~Renderer() {
    Detach();
    if (!GLContext::HasCurrent()) return;
    if (uiVao_) glDeleteVertexArrays(1, &uiVao_);
    if (uiVbo_) glDeleteBuffers(1, &uiVbo_);
    if (uiIbo_) glDeleteBuffers(1, &uiIbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (probeFbo_) glDeleteFramebuffers(1, &probeFbo_);
    if (probeDepth_) glDeleteRenderbuffers(1, &probeDepth_);
}

// Stops at the first problem: the room and UI shader files, then the default font, which must be
// readable.
bool Renderer::CheckAssets() {
    if (!ShaderLibrary::CheckFiles({kRoomShader, "ui"})) return false;
    if (!Storage::ReadFile(UI::Font::DefaultPath())) {
        Log::Error("Font file missing: " + UI::Font::DefaultPath());
        return false;
    }
    return true;
}

// Detaching first keeps a second Attach from leaving two hooks that draw each frame twice. The
// hook reads drawOnlyForPictures when it runs, so the setting can change while attached.
void Renderer::Attach(Engine& engine) {
    Detach();
    engine_ = &engine;
    hook_ = engine.AddHook(Phase::Render, [this] {
        if (!settings.drawOnlyForPictures) RenderFrame();
    });
    Camera::SetImmediateRenderer([this](Camera& camera) { RenderCameraNow(camera); });
}

// Removes both callbacks, which hold a pointer to this renderer. It uses the stored engine
// pointer, so the engine must still exist; a repeated call finds it null and does nothing.
void Renderer::Detach() {
    if (engine_ && hook_) engine_->RemoveHook(hook_);
    if (engine_) Camera::SetImmediateRenderer({});
    engine_ = nullptr;
    hook_ = 0;
}

// Draws one camera outside the frame loop, without presenting. The camera may have bound its
// target texture, so the default framebuffer is put back. The reflection cube is whichever one was
// last selected, and the counts add to the current statistics.
void Renderer::RenderCameraNow(Camera& camera) {
    RenderCamera(camera);
    context_.BindDefaultFramebuffer();
}

// The order matters: stale resources are swept before anything is looked up, and requested probes
// are rendered before the cameras that sample them.
void Renderer::RenderFrame() {
    stats_ = RenderStats{};
    sinceSubmit_ = 0;  // the last frame went with its presenting
    trianglesSinceSubmit_ = 0;
    resources_.Sweep();
    detail_.NextFrame();
    Engine* engine = Engine::Current();
    std::vector<Camera*> cameras;
    if (engine) {
        for (ReflectionProbe* p : engine->FindObjectsOfType<ReflectionProbe>())
            if (p->Enabled() && p->RenderRequested()) RenderProbe(*p);
        // Selected after the probe loop because RenderProbe clears this value. The first enabled
        // probe that has ever rendered serves all cameras of the frame; with none it stays 0 and
        // reflections are off.
        activeProbeCube_ = 0;
        for (ReflectionProbe* p : engine->FindObjectsOfType<ReflectionProbe>())
            if (p->Enabled() && p->HasRendered()) {
                activeProbeCube_ = p->CubeTextureId();
                break;
            }
        cameras = RenderingCameras(*engine);
    }
    // Screen cameras draw over this; a screen without any camera still gets a clean background.
    context_.BindDefaultFramebuffer();
    // glClear obeys the scissor rectangle, so a leftover one would leave part of the screen
    // uncleared.
    glDisable(GL_SCISSOR_TEST);
    Color bg = settings.emptyScreenColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Camera* c : cameras) RenderCamera(*c);
    // The last camera may have drawn into a texture; the UI belongs on the screen.
    context_.BindDefaultFramebuffer();
    DrawUI();
    context_.Present();
}

// Picks the framebuffer, limits drawing to the camera's pixel rectangle, clears as its flags ask
// and draws the scene. A camera whose target cannot be bound is skipped.
void Renderer::RenderCamera(Camera& camera) {
    if (camera.targetTexture) {
        if (!camera.targetTexture->Bind()) return;
    } else {
        context_.BindDefaultFramebuffer();
    }
    Rect r = camera.PixelRect();
    GLint x = static_cast<GLint>(r.x), y = static_cast<GLint>(r.y);
    // A rectangle narrower than one pixel still gets a width and height of 1.
    GLsizei w = std::max(1, static_cast<int>(r.width)), h = std::max(1, static_cast<int>(r.height));
    glViewport(x, y, w, h);
    // The viewport does not restrict glClear, the scissor does. Without it, a camera on the right
    // half of the screen would wipe what another drew on the left.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    if (camera.clearFlags == CameraClearFlags::SolidColor) {
        glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::Depth) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    DrawScene(camera.ViewProjection(), camera.GetTransform().Position(), camera.cullingMask, true,
              PixelsPerMetre(camera.ProjectionMatrix(), static_cast<float>(h)));
}

// Draws one view: choose levels and lights, group items, optionally lay depth, then draw lit
// batches and outlines. The framebuffer and viewport must be set by the caller. mirroredView
// selects the winding, and pixelsPerMetre feeds the choice of detail level.
void Renderer::DrawScene(const Matrix4& viewProj, const Vector3& eye, int cullingMask, bool mirroredView,
                         float pixelsPerMetre) {
    Engine* engine = Engine::Current();
    if (!engine) return;
    std::vector<DrawItem> draws;
    // Runs parallel to draws: gpu[i] belongs to draws[i]. Both are filled together below, and
    // items without a usable mesh enter neither.
    std::vector<const GpuMesh::Level*> gpu;  // each draw's level
    for (DrawItem& d : CollectDrawItems(*engine, cullingMask, eye, &viewProj)) {
        d.level = detail_.Choose(d, eye, pixelsPerMetre, settings.detailPixelError);
        const GpuMesh::Level* gm = resources_.MeshLevel(d.mesh, d.level);
        // A reduced level that is not available falls back to the full mesh, and d.level is set to
        // 0 to match what is drawn.
        if (!gm && d.level != 0) gm = resources_.MeshLevel(d.mesh, d.level = 0);
        if (gm) {
            draws.push_back(std::move(d));
            gpu.push_back(gm);
        }
    }
    std::vector<PointLight*> lights;
    for (PointLight* l : engine->FindObjectsOfType<PointLight>())
        if (l->Enabled()) lights.push_back(l);
    // Nearest to the eye first, so that cutting the list to four keeps the closest lights. The
    // arrays below have room for exactly four: 4 x 4 floats for position and range, 4 x 3 for
    // colour.
    std::sort(lights.begin(), lights.end(), [&](PointLight* a, PointLight* b) {
        return glm::distance(a->GetTransform().Position(), eye) < glm::distance(b->GetTransform().Position(), eye);
    });
    if (lights.size() > 4) lights.resize(4);
    float lightPos[16] = {}, lightCol[12] = {};
    for (size_t i = 0; i < lights.size(); ++i) {
        Vector3 p = lights[i]->GetTransform().Position();
        lightPos[i * 4] = p.x, lightPos[i * 4 + 1] = p.y, lightPos[i * 4 + 2] = p.z, lightPos[i * 4 + 3] = lights[i]->range;
        lightCol[i * 3] = lights[i]->color.r * lights[i]->intensity;
        lightCol[i * 3 + 1] = lights[i]->color.g * lights[i]->intensity;
        lightCol[i * 3 + 2] = lights[i]->color.b * lights[i]->intensity;
    }
    glEnable(GL_DEPTH_TEST);
    // Equal depth must pass: after a depth pass, the lit draw meets the very depth it laid itself,
    // and GL_LESS would reject those pixels.
    glDepthFunc(GL_LEQUAL);
    // Mesh triangles are front-facing when clockwise as seen; the camera's mirrored view keeps
    // that on screen, the cube-map views reverse it.
    glFrontFace(mirroredView ? GL_CW : GL_CCW);
    Vector3 sun = glm::normalize(settings.sunDirection);

    // What is the same for every draw of this view is set once per program.
    std::set<ShaderProgram*> primed;
    // Makes the shader variant for the material's keywords plus those of the pass current, falling
    // back to the room shader, or returns null if that fails too. Uniform values stay with a GL
    // program, so the view's values are sent just when insert reports the program as new to this
    // view.
    auto useProgram = [&](const Material& mat, const std::set<std::string>& extra) -> ShaderProgram* {
        std::set<std::string> keywords = mat.Keywords();
        keywords.insert(extra.begin(), extra.end());
        ShaderProgram* prog = shaders_.Get(mat.ShaderName(), keywords);
        if (!prog) prog = shaders_.Get(kRoomShader, keywords);
        if (!prog) return nullptr;
        glUseProgram(prog->id);
        if (primed.insert(prog).second) {
            glUniformMatrix4fv(prog->Uniform("u_ViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            glUniform3f(prog->Uniform("u_CameraPos"), eye.x, eye.y, eye.z);
            glUniform3f(prog->Uniform("u_AmbientSky"), settings.ambientSky.r, settings.ambientSky.g, settings.ambientSky.b);
            glUniform3f(prog->Uniform("u_AmbientGround"), settings.ambientGround.r, settings.ambientGround.g,
                        settings.ambientGround.b);
            glUniform3f(prog->Uniform("u_SunDir"), sun.x, sun.y, sun.z);
            glUniform3f(prog->Uniform("u_SunColor"), settings.sunColor.r, settings.sunColor.g, settings.sunColor.b);
            glUniform1i(prog->Uniform("u_LightCount"), static_cast<int>(lights.size()));
            glUniform4fv(prog->Uniform("u_LightPos"), 4, lightPos);
            glUniform3fv(prog->Uniform("u_LightColor"), 4, lightCol);
        }
        return prog;
    };
    // Sends the material's values to the program, which useProgram must have made current. GL
    // ignores uniform writes to location -1, so properties the variant does not use do no harm.
    // Textures take units 0 to 3 and the cube map unit 4.
    auto setMaterial = [&](ShaderProgram& prog, const Material& mat, bool reflect) {
        for (const auto& [n, v] : mat.Floats()) glUniform1f(prog.Uniform(n.c_str()), v);
        for (const auto& [n, c] : mat.Colors()) glUniform4f(prog.Uniform(n.c_str()), c.r, c.g, c.b, c.a);
        for (const auto& [n, v] : mat.Vectors()) glUniform4f(prog.Uniform(n.c_str()), v.x, v.y, v.z, v.w);
        for (const auto& [n, m] : mat.Matrices()) glUniformMatrix4fv(prog.Uniform(n.c_str()), 1, GL_FALSE, glm::value_ptr(m));
        SetTexture(prog, "_MainTex", 0, resources_.Texture(mat.GetTexture("_MainTex")));
        SetTexture(prog, "_MainTex2", 1, resources_.Texture(mat.GetTexture("_MainTex2")));
        SetTexture(prog, "_SpecTex", 2, resources_.Texture(mat.GetTexture("_SpecTex")));
        SetTexture(prog, "_GlossTex", 3, resources_.Texture(mat.GetTexture("_GlossTex")));
        glUniform1f(prog.Uniform("u_HasReflection"), reflect ? 1.0f : 0.0f);
        // A sampler of each kind must stay bound to its own unit.
        SetTexture(prog, "_ReflectionCube", 4, reflect ? activeProbeCube_ : 0, GL_TEXTURE_CUBE_MAP);
    };
    // 0 draws both sides, 1 hides front faces, and any other value hides back faces.
    auto setCull = [](int cull) {
        if (cull == 0) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
        }
    };
    // Indices are 32-bit and GL wants a byte offset, so a range starting at index 300 begins at
    // byte 1200. Triangles count per instance: 36 indices drawn 10 times add 120 to the statistics
    // and to the submit counter.
    auto drawRange = [&](const GpuMesh::Range& range, GLsizei instances) {
        const void* first = reinterpret_cast<void*>(static_cast<uintptr_t>(range.first) * sizeof(uint32_t));
        if (instances > 1) glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT, first, instances);
        else glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT, first);
        ++stats_.drawCalls;
        stats_.triangles += static_cast<long>(range.count / 3) * instances;
        CountSubmit(static_cast<long>(range.count / 3) * instances);
    };

    // The first callback recovers an item's index from its address inside draws. BatchDrawItems
    // must therefore pass references into that vector, and the vector must not change while
    // batches are built.
    std::vector<DrawBatch> batches = BatchDrawItems(
        draws, [&](const DrawItem& d) { return gpu[static_cast<size_t>(&d - draws.data())]->subMeshes.size(); },
        [&](const Material& m) { return resources_.SeeThrough(m.GetTexture("_MainTex")); });
    // Without batching, each batch is split into batches of one in the same order, so three items
    // become three draws. Each looks up its own renderer's material instead of sharing the
    // batch's.
    if (!settings.batchDraws) {
        std::vector<DrawBatch> single;
        for (DrawBatch& b : batches)
            for (size_t i : b.items) {
                DrawBatch one = b;
                one.items = {i};
                one.material = MaterialForSubMesh(*draws[i].renderer, b.subMesh);
                single.push_back(std::move(one));
            }
        batches = std::move(single);
    }
    std::vector<float> instanceData;
    // Whether an opaque batch lays its depth in the first pass: not when texels or a cut-through
    // box take pixels away, which the plain depth pass would not know.
    // A view of few opaque draws (a room without products: one layer of walls) gains nothing
    // from the depth pass and pays for it.
    size_t opaqueDraws = 0;
    for (const DrawBatch& b : batches) opaqueDraws += b.transparent ? 0 : 1;
    const bool prepass = settings.depthPrepass && opaqueDraws >= RenderSettings::kPrepassMinDraws;
    // Both passes ask this same question. If they disagreed, a batch could be drawn with depth
    // writes off although its depth had never been laid.
    auto prepassed = [&](const DrawBatch& b) {
        return prepass && !b.transparent && b.part == AlphaPart::All && !b.material->IsKeywordEnabled("ECHO_MC_CULLER_ON");
    };
    // Runs once for depth alone, if that pass is on, and once for the lit picture. The first
    // item's mesh level, cull mode and reflection flag stand for the whole batch.
    auto drawBatches = [&](bool depthOnly) {
    for (const DrawBatch& b : batches) {
        if (depthOnly && !prepassed(b)) continue;
        const size_t firstItem = b.items.front();
        const GpuMesh::Level* mesh = gpu[firstItem];
        // A level may have fewer sub-meshes than the batch refers to; such a batch is skipped, as
        // is an empty range.
        if (b.subMesh >= mesh->subMeshes.size()) continue;
        const GpuMesh::Range& range = mesh->subMeshes[b.subMesh];
        if (range.count == 0) continue;
        const bool instanced = b.items.size() > 1;
        // Pass keywords pick the shader variant: matrices from attributes for several items, one
        // half of a split see-through material, or depth without shading.
        std::set<std::string> extra;
        if (instanced) extra.insert("ECHO_INSTANCED");
        if (b.part == AlphaPart::Opaque) extra.insert("ECHO_ALPHA_OPAQUE");
        if (b.part == AlphaPart::SeeThrough) extra.insert("ECHO_ALPHA_SEE_THROUGH");
        if (depthOnly) extra.insert("ECHO_DEPTH_ONLY");
        ShaderProgram* prog = useProgram(*b.material, extra);
        if (!prog) continue;
        if (depthOnly) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        } else if (prepassed(b)) {
            glDisable(GL_BLEND);
            glDepthMask(GL_FALSE);  // laid by the first pass: each pixel is shaded once
        } else if (b.transparent) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
        const DrawItem& lead = draws[firstItem];
        if (!depthOnly) setMaterial(*prog, *b.material, activeProbeCube_ != 0 && lead.renderer->useReflectionProbes);
        // The outline pass may have left a width and colour in this same program, so they are
        // reset before normal drawing.
        glUniform1f(prog->Uniform("u_OutlineWidth"), 0.0f);
        glUniform4f(prog->Uniform("u_OutlineColor"), 0, 0, 0, 0);
        setCull(static_cast<int>(b.material->GetFloat("_MyCullMode")));
        glBindVertexArray(mesh->vao);
        if (!instanced) {
            // The inverse transpose keeps normals perpendicular to the surface under uneven scale:
            // stretching x by 2 scales the normal's x by 0.5.
            glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(lead.model)));
            glUniformMatrix4fv(prog->Uniform("u_Model"), 1, GL_FALSE, glm::value_ptr(lead.model));
            glUniformMatrix3fv(prog->Uniform("u_NormalMatrix"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
            drawRange(range, 1);
            continue;
        }
        // Several items are drawn in one call, with their model matrices packed as 16 floats each
        // in batch order.
        instanceData.clear();
        for (size_t i : b.items) {
            const float* m = glm::value_ptr(draws[i].model);
            instanceData.insert(instanceData.end(), m, m + 16);
        }
        if (!instanceVbo_) glGenBuffers(1, &instanceVbo_);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // The whole store is replaced for each batch, so the buffer can be shared by batches of
        // different sizes.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)), instanceData.data(),
                     GL_STREAM_DRAW);
        // A matrix attribute takes four vec4 slots, here locations 4 to 7, one column each. With a
        // stride of 64 bytes, column 2 starts at byte 32. Divisor 1 advances to the next matrix
        // per instance instead of per vertex.
        for (GLuint c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(4 + c);
            glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                                  reinterpret_cast<void*>(static_cast<uintptr_t>(c) * 4 * sizeof(float)));
            glVertexAttribDivisor(4 + c, 1);
        }
        drawRange(range, static_cast<GLsizei>(b.items.size()));
        // The mesh's vertex array stays as it was for single draws.
        for (GLuint c = 0; c < 4; ++c) {
            glVertexAttribDivisor(4 + c, 0);
            glDisableVertexAttribArray(4 + c);
        }
    }
    };
    if (prepass) {
        // Colour writes are off for the depth pass and must come back on, or the lit pass and
        // later colour clears would have no effect.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawBatches(true);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The workers lay the depth while the lit calls are set up.
        if (settings.submitEvery > 0) Submit();
    }
    drawBatches(false);

    // Outlines: each highlighted object once more, grown along its normals.
    glDisable(GL_BLEND);
    // The last batch may have switched depth writes off. Outlines write depth, and a later glClear
    // of the depth buffer needs the mask on as well.
    glDepthMask(GL_TRUE);
    for (size_t i = 0; i < draws.size(); ++i) {
        const DrawItem& it = draws[i];
        Outline* ol = it.renderer->Object().GetComponent<Outline>();
        if (!ol || !ol->Enabled()) continue;
        const GpuMesh::Level* full = resources_.MeshLevel(it.mesh, 0);  // an outline follows the full mesh
        if (!full) continue;
        glBindVertexArray(full->vao);
        glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(it.model)));
        for (size_t sub = 0; sub < full->subMeshes.size(); ++sub) {
            const auto& range = full->subMeshes[sub];
            if (range.count == 0) continue;
            const std::shared_ptr<Material>& mat = MaterialForSubMesh(*it.renderer, sub);
            if (!mat) continue;
            // No pass keywords here: outlines are drawn one at a time with u_Model, so the
            // instanced variant is not wanted.
            ShaderProgram* prog = useProgram(*mat, {});
            if (!prog) continue;
            setMaterial(*prog, *mat, false);
            glUniformMatrix4fv(prog->Uniform("u_Model"), 1, GL_FALSE, glm::value_ptr(it.model));
            glUniformMatrix3fv(prog->Uniform("u_NormalMatrix"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
            glUniform1f(prog->Uniform("u_OutlineWidth"), ol->width);
            glUniform4f(prog->Uniform("u_OutlineColor"), ol->color.r, ol->color.g, ol->color.b, 1.0f);
            // Hiding the front faces leaves the far side of the grown shell. The object's own
            // depth covers it in the middle, so it shows as a rim around the silhouette.
            setCull(1);
            drawRange(range, 1);
        }
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

// Draws the scene six times from the probe's position, once into each face of its cube map. It
// leaves the probe framebuffer bound, so the caller has to bind its own afterwards.
void Renderer::RenderProbe(ReflectionProbe& probe) {
    // Keeps the face size between 8 and 1024: a request for 4 gives 8, and 4096 gives 1024.
    int res = std::clamp(probe.resolution, 8, 1024);
    if (!probe.cube_) {
        glGenTextures(1, &probe.cube_);
        glBindTexture(GL_TEXTURE_CUBE_MAP, probe.cube_);
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 0, GL_RGBA8, res, res, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (!probeFbo_) glGenFramebuffers(1, &probeFbo_);
    // One depth buffer is shared by the probes and remade when the face size differs from the last
    // one used.
    if (probeDepthSize_ != res) {
        if (probeDepth_) glDeleteRenderbuffers(1, &probeDepth_);
        glGenRenderbuffers(1, &probeDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, probeDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, res, res);
        probeDepthSize_ = res;
    }
    // Both tables follow GL's face order, +X, -X, +Y, -Y, +Z, -Z, because f also selects the face
    // attached below. The up vectors match the cube-map orientation; changing one would turn that
    // face's reflection.
    static const Vector3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const Vector3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    Vector3 eye = probe.GetTransform().Position();
    // A square 90 degree view covers exactly one cube face, so the six together see in all
    // directions without gaps.
    Matrix4 proj = glm::perspective(glm::radians(90.0f), 1.0f, 0.05f, 100.0f);
    activeProbeCube_ = 0;  // a probe does not reflect itself
    glBindFramebuffer(GL_FRAMEBUFFER, probeFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, probeDepth_);
    for (int f = 0; f < 6; ++f) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f),
                               probe.cube_, 0);
        glViewport(0, 0, res, res);
        Color bg = settings.emptyScreenColor;
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Matrix4 view = glm::lookAt(eye, eye + dirs[f], ups[f]);
        // ~0 sets all mask bits, so no layer is left out. These views are not mirrored like a
        // camera's, hence false for the winding.
        DrawScene(proj * view, eye, ~0, false, PixelsPerMetre(proj, static_cast<float>(res)));
    }
    // Clearing the request makes the probe render once per request; the rendered flag lets
    // RenderFrame pick its cube.
    probe.requested_ = false;
    probe.rendered_ = true;
}

// Builds the UI batch anew and draws it over the bound framebuffer. An empty batch or a missing
// shader draws nothing; there is no fallback shader here.
void Renderer::DrawUI() {
    UI::BuildUIBatch(uiBatch_);
    if (uiBatch_.Vertices().empty()) return;
    ShaderProgram* prog = shaders_.Get("ui", {});
    if (!prog) return;
    if (!uiVao_) {
        glGenVertexArrays(1, &uiVao_);
        glGenBuffers(1, &uiVbo_);
        glGenBuffers(1, &uiIbo_);
        // The vertex array remembers the attribute layout and the index buffer binding, so this
        // setup runs once. The offsets come from UIVertex, whose fields must keep these types and
        // counts.
        glBindVertexArray(uiVao_);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
        const GLsizei stride = sizeof(UI::UIVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UI::UIVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UI::UIVertex, u)));
        glEnableVertexAttribArray(2);
        // Normalised bytes: 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UI::UIVertex, r)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UI::UIVertex, halfW)));
    }
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiBatch_.Vertices().size() * sizeof(UI::UIVertex)),
                 uiBatch_.Vertices().data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiBatch_.Indices().size() * sizeof(uint32_t)),
                 uiBatch_.Indices().data(), GL_STREAM_DRAW);
    glUseProgram(prog->id);
    glUniform2f(prog->Uniform("u_ScreenSize"), static_cast<float>(context_.Width()), static_cast<float>(context_.Height()));
    // With no depth test, later batches cover earlier ones, so batch order decides what is on top.
    // DrawScene switches the test on again for itself.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Expects colours already multiplied by alpha: white at half alpha arrives as 0.5, and over
    // 0.2 gives 0.5 + 0.2 x 0.5 = 0.6.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const UI::UIDrawBatch& b : uiBatch_.Batches()) {
        if (b.indexCount == 0) continue;
        if (b.clipped) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(static_cast<GLint>(std::floor(b.clip.x)), static_cast<GLint>(std::floor(b.clip.y)),
                      static_cast<GLsizei>(std::ceil(b.clip.width)), static_cast<GLsizei>(std::ceil(b.clip.height)));
        } else {
            // The scissor of a clipped batch would otherwise carry over to this one.
            glDisable(GL_SCISSOR_TEST);
        }
        SetTexture(*prog, "u_Texture", 0, resources_.Texture(b.texture));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(b.firstIndex) * sizeof(uint32_t)));
        // UI draws count in both totals, but add no triangles and do not advance the submit
        // counters.
        ++stats_.drawCalls;
        ++stats_.uiDrawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// When frames are drawn only for pictures, the render hook does nothing, so an attached renderer
// draws the frame here first. Rows come back bottom first, and the texture keeps that order.
std::shared_ptr<Texture> Renderer::ReadScreen() {
    if (settings.drawOnlyForPictures && engine_) RenderFrame();
    context_.BindDefaultFramebuffer();
    int w = context_.Width(), h = context_.Height();
    PixelBuffer px(static_cast<size_t>(w) * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto t = Texture::Create(0, 0, "Screen");
    t->SetPixelData(w, h, std::move(px));
    return t;
}

bool Renderer::SaveScreenshot(const std::string& path) { return WritePng(path, *ReadScreen()); }

// Flips the image, forces it opaque, encodes it and writes the file. Returns false for an empty
// image, a failed encoding or a failed write.
bool WritePng(const std::string& path, const Texture& image) {
    int w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0) {
        Log::Error("Screenshot: nothing to save (no frame was drawn)");
        return false;
    }
    // PNG rows run top to bottom; the frame is opaque.
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With a height of 4, output row 0 reads image row 3 and output row 3 reads row 0.
            Color32 c = image.GetPixel(x, h - 1 - y);
            // Four bytes per pixel: at width 10, pixel (3, 2) starts at (2 x 10 + 3) x 4 = 92.
            uint8_t* d = &rows[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = 255;
        }
    std::vector<uint8_t> png = ImageEncoding::EncodePng(w, h, 4, rows.data());
    if (png.empty()) {
        Log::Error("Screenshot: PNG encoding failed");
        return false;
    }
    // The size is passed explicitly because PNG data contains zero bytes, which would end a C
    // string early.
    bool ok = Storage::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    if (ok) Log::Info("Screenshot saved: " + path);
    return ok;
}

}  // namespace Platform
