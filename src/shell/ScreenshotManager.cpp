/*
 * Photographs the current room from four sides and from above, and uploads the pictures one by
 * one. TakeRoomScreenShots sets up a temporary camera and waits for the end of the frame;
 * CaptureViews then draws all views in one go and queues their encodings as futures. Update and
 * each upload's answer drive UploadNext, which sends in capture order, until the last answer leads
 * to Finish. Finish clears the state, calls the caller back and removes the camera. running_
 * guards the whole series, uploading_ the single upload in flight.
 */
#include "shell/ScreenshotManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Events.h"
#include "data/Location.h"
#include "core/GlobalEventsManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/image/ImageEncoding.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTarget.h"
#include "products/Product.h"
#include "products/ProductController.h"
#include "room/RoomHooks.h"
#include "room/SubAreaBuilder.h"
#include "session/CentralManager.h"
#include "ui/Loader.h"

namespace Velto {

using Platform::Vector3;

namespace {
double NowSeconds() {
    // A steady clock, since only differences are used and a change of the system time must not
    // distort them.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::array<ScreenshotManager::View, 5> ScreenshotManager::Views(Vector3 size, float fovDegrees, float aspect) {
    const float w = size.x, h = size.y, l = size.z;
    // k turns an extent into the distance at which the field of view just covers it: at 90 degrees
    // tan(45°) is 1, so k is 0.5 and an extent of 2 m needs 1 m.
    const float k = 0.5f / std::tan(glm::radians(fovDegrees) * 0.5f);
    const float d = h * aspect * k;
    // Dividing by the aspect makes the longer floor side span the picture's width. With a 4 by 3 m
    // floor, aspect 1.5 and 90 degrees: 4 / 1.5 * 0.5 = 1.33 m, counted from half the room's
    // height.
    const float top = std::max(w, l) / aspect * k;
    const Vector3 forward(0, 0, 1), right(1, 0, 0), up(0, 1, 0);
    const Vector3 mid = up * (h / 2);
    // The order is a contract: the index also picks the side name, and index 4, the top view, is
    // treated differently in PlaceView and ShowProducts. Each rotation turns the camera back
    // towards the room's middle.
    return {{
        {-forward * d + mid, {0, 0, 0}},
        {forward * d + mid, {0, 180, 0}},
        {right * d + mid, {0, 270, 0}},
        {-right * d + mid, {0, 90, 0}},
        {up * top + mid, {90, 0, 0}},
    }};
}

bool ScreenshotManager::IsFacing(const Vector3& productPosition, const Vector3& productForward,
                                 const Vector3& cameraPosition, float minDot) {
    Vector3 toCamera = cameraPosition - productPosition;
    const float length = glm::length(toCamera);
    // Without a usable direction the product counts as facing and stays visible. The negated
    // comparison also catches NaN.
    if (!(length > 1e-6f)) return true;
    const float f = glm::length(productForward);
    if (!(f > 1e-6f)) return true;
    // Both vectors have length 1 here, so the dot product is the cosine of the angle: 1 for a
    // product facing the camera, 0 for one seen from the side, -1 for one seen from behind.
    return glm::dot(productForward / f, toCamera / length) >= minDot;
}

ScreenshotManager::Bytes ScreenshotManager::EncodeView(int width, int height, const std::vector<uint8_t>& rgba) {
    return EncodeView(width, height, rgba.data(), rgba.size());
}

ScreenshotManager::Bytes ScreenshotManager::EncodeView(int width, int height, const uint8_t* rgba, size_t bytes) {
    // The buffer must hold exactly four bytes per pixel, 16 for a 2 by 2 picture; anything else
    // yields an empty result, which UploadNext reports.
    if (width <= 0 || height <= 0 || !rgba || bytes != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Rows are flipped: output row 0 comes from the last source row. The fourth byte, alpha,
        // is dropped because JPEG has no place for it.
        const uint8_t* src = rgba + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        uint8_t* dst = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return Platform::ImageEncoding::EncodeJpeg(width, height, 3, rgb.data(), kJpegQuality);
}

void ScreenshotManager::TakeRoomScreenShots(std::function<void()> p_callback) {
    std::shared_ptr<Data::SubAreaData> data;
    if (room) {
        data = room();
    } else if (SubAreaBuilder* builder = SubAreaBuilder::Instance()) {
        if (RoomObject* current = builder->CurrentSubArea()) data = current->Data;
    }
    // The callback is called even when no series starts, so a caller such as RoomSaver goes on to
    // its post instead of waiting forever.
    if (!data || running_) {
        if (running_) Platform::Log::Warning("[ScreenshotManager] a series is already running");
        if (p_callback) p_callback();
        return;
    }
    running_ = true;
    ScreenshotEvent started;
    started.takingScreenshots = true;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(started);
    count = 0;
    captureSeconds_ = uploadSeconds_ = 0;
    startedAt_ = NowSeconds();
    jpegBytes_ = 0;
    uploading_ = false;
    captured_.clear();
    roomSize = data->SizeInSceneUnits();
    subAreaID_ = data->ID;
    receivedCallback = std::move(p_callback);

    Platform::Engine& engine = Object().GetEngine();
    screenShotRoot = &engine.CreateObject("screenshotPos");
    // The room's origin: the middle of its floor. A built room's geometry starts at a corner of
    // its outline, so the floor's outline says where the middle is.
    screenShotRoot->GetTransform().SetPosition(RoomOrigin());
    Platform::SceneObject& camObject = engine.CreateObject("ScreenshotCamera", &screenShotRoot->GetTransform());
    screenshotCam = &camObject.AddComponent<Platform::Camera>();
    screenshotCam->fieldOfView = cameraFieldOfView;
    screenshotCam->nearClipPlane = cameraNear;
    screenshotCam->farClipPlane = cameraFar;
    screenshotCam->depth = -10;
    screenshotCam->targetTexture = std::make_shared<Platform::RenderTarget>(kWidth, kHeight);
    screenshotCam->SetEnabled(false);  // it draws only in the frames of its views
    // The aspect comes from the target's size, not the window's, because the pictures have that
    // shape.
    const auto views = Views(roomSize, screenshotCam->fieldOfView, static_cast<float>(kWidth) / kHeight);
    for (size_t i = 0; i < views.size(); ++i) {
        screenShotsPositions[i] = views[i].position;
        screenShotsRotations[i] = views[i].euler;
    }
    if (UI::Loader* loader = UI::Loader::Instance()) loader->Show("laden...");
    // The views are drawn after this frame, which shows the wait overlay, has been presented.
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    Object().GetEngine().WaitEndOfFrame(Token(), [this, alive] {
        if (alive.expired() || !alive.lock()->alive || !screenshotCam) return;
        CaptureViews();
    });
}

void ScreenshotManager::ShowProducts(int index) {
    std::vector<Platform::SceneObject*> list;
    if (products) {
        list = products();
    } else if (ProductController* pc = ProductController::Instance()) {
        for (Product* p : pc->Products())
            if (p) list.push_back(&p->Object());
    }
    const Vector3 camPos = screenshotCam->GetTransform().Position();
    for (Platform::SceneObject* o : list) {
        if (!o) continue;
        // Every product is switched on first, since the previous view may have hidden it. The top
        // view hides none, which is why all are active after the series.
        o->SetActive(true);
        if (auto* r = o->GetComponent<Platform::MeshRenderer>()) r->SetEnabled(true);
        if (index < 4) {
            const Platform::Transform& t = o->GetTransform();
            if (!IsFacing(t.Position(), t.Forward(), camPos, kMinFacingDot)) o->SetActive(false);
        }
    }
}

Vector3 ScreenshotManager::RoomOrigin() const {
    if (room) return Vector3(0.0f);  // a room given by hand stands at the origin
    for (const RoomSurface& surface : CurrentRoomSurfaces()) {
        if (surface.kind != RoomSurface::Kind::Floor || surface.points.empty()) continue;
        // The middle of the outline's bounding box: x from 0 to 4 and z from 0 to 3 give 2 and
        // 1.5. For an L-shaped floor this is the box's middle, not the centre of its area.
        Vector3 lo = surface.points.front(), hi = lo;
        for (const Vector3& p : surface.points) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        return {(lo.x + hi.x) * 0.5f, lo.y, (lo.z + hi.z) * 0.5f};
    }
    return Vector3(0.0f);
}

void ScreenshotManager::ShowCeiling(bool shown) {
    // A room given by hand does not come from the builder, so the current surfaces are not its
    // own.
    if (room) return;
    for (const RoomSurface& surface : CurrentRoomSurfaces())
        if (surface.kind == RoomSurface::Kind::Ceiling)
            if (Platform::SceneObject* o = surface.object.Get()) o->SetActive(shown);
}

void ScreenshotManager::PlaceView(int index) {
    // The top view looks through where the ceiling is.
    ShowCeiling(index != 4);
    Platform::Transform& t = screenshotCam->GetTransform();
    t.SetLocalPosition(screenShotsPositions[static_cast<size_t>(index)]);
    const Vector3 e = screenShotsRotations[static_cast<size_t>(index)];
    t.SetLocalRotation(Platform::EulerDegrees(e.x, e.y, e.z));
    // The walls follow the camera that looks now.
    std::vector<std::pair<VresWall*, Platform::Ref<Platform::Camera>>> walls;
    for (VresWall* wall : Object().GetEngine().FindObjectsOfType<VresWall>()) {
        // Each wall's own camera is remembered and put back right after the event, so the walls
        // react to this view during Raise without keeping a reference to the temporary camera.
        walls.emplace_back(wall, wall->cam);
        wall->cam = screenshotCam->MakeRef<Platform::Camera>();
    }
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(CameraMovedEvent{});
    for (auto& [wall, cam] : walls) wall->cam = cam;
    // Comes after the camera is placed, because the facing test reads its position.
    ShowProducts(index);
}

void ScreenshotManager::CaptureViews() {
    // The camera draws only here: enabled while the walls ask which camera looks (a wall falls
    // back to the main camera when the one it was given does not draw), never in a frame's render.
    screenshotCam->SetEnabled(true);
    for (int index = 0; index < static_cast<int>(kSideNames.size()); ++index) {
        PlaceView(index);
        const double began = NowSeconds();
        Captured view;
        view.index = index;
        if (capture) {
            // The hook's bytes are wrapped in a future that is already fulfilled, so UploadNext
            // handles both routes alike.
            std::promise<Bytes> made;
            made.set_value(capture(*screenshotCam));
            view.jpeg = made.get_future();
        } else {
            view.jpeg = CaptureDefault(*screenshotCam);
        }
        // On the default route this covers drawing and read-back only; the encoding goes on in
        // another thread.
        captureSeconds_ += NowSeconds() - began;
        captured_.push_back(std::move(view));
    }
    screenshotCam->SetEnabled(false);
    // The screen's view as it was: walls for the main camera, the ceiling back; every product
    // is active since the top view.
    ShowCeiling(true);
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(CameraMovedEvent{});
    // Must stay the last step: when uploads answer at once, the whole series can finish inside
    // this call and the camera is gone.
    UploadNext();
}

void ScreenshotManager::Update() {
    // A finished encoding gives no signal of its own, so the queue is polled each frame.
    if (running_) UploadNext();
}

void ScreenshotManager::UploadNext() {
    if (!running_ || uploading_ || captured_.empty()) return;
    Captured& front = captured_.front();
    if (front.jpeg.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;  // asked again next frame
    const int index = front.index;
    // A future gives its value once, and front is a reference into the queue, so the bytes are
    // taken out before the pop.
    Bytes jpeg = front.jpeg.get();
    captured_.pop_front();
    jpegBytes_ += jpeg.size();
    // Counts views handed over, not confirmed. The answer to the fifth finds count at 5 and ends
    // the series.
    ++count;
    // Set before any sending, because answered may run immediately and must be the one to clear
    // it.
    uploading_ = true;
    const std::string side = kSideNames[static_cast<size_t>(index)];
    const double sent = NowSeconds();
    auto alive = std::weak_ptr<Platform::LifeToken>(Token());
    // The result is ignored, so a failed upload does not stop the others. The running_ test drops
    // answers that arrive after the series was ended.
    auto answered = [this, alive, sent](bool) {
        if (alive.expired() || !alive.lock()->alive || !running_) return;
        uploadSeconds_ += NowSeconds() - sent;
        uploading_ = false;
        if (count < static_cast<int>(kSideNames.size())) UploadNext();
        else Finish();
    };
    if (jpeg.empty()) Platform::Log::Warning("[ScreenshotManager] the " + side + " view could not be encoded");
    if (upload) {
        upload(subAreaID_, side, jpeg, answered);
        return;
    }
    CentralManager* m = CentralManager::Instance();
    if (!m || !m->HasUser() || jpeg.empty()) {
        answered(false);  // reported above; the series goes on
        return;
    }
    m->PostScreenshot(subAreaID_, side, jpeg, answered);
}

std::future<ScreenshotManager::Bytes> ScreenshotManager::CaptureDefault(Platform::Camera& camera) {
    camera.Render();
    std::shared_ptr<Platform::Texture> image =
        readBack ? readBack(camera) : camera.targetTexture ? camera.targetTexture->ReadPixels() : nullptr;
    // No picture becomes a ready future with no bytes, so the view still passes through the queue
    // and the count stays right.
    if (!image || image->GetWidth() <= 0) {
        std::promise<Bytes> none;
        none.set_value({});
        return none.get_future();
    }
    // The pixels are the encoder's alone from here on.
    return std::async(std::launch::async, [image] {
        const auto& px = image->GetPixels();
        static_assert(sizeof(Platform::Color32) == 4);
        return EncodeView(image->GetWidth(), image->GetHeight(), reinterpret_cast<const uint8_t*>(px.data()),
                          px.size() * sizeof(Platform::Color32));
    });
}

void ScreenshotManager::OnDestroy() {
    // An encoding still running is waited for here (a few milliseconds), its picture dropped.
    captured_.clear();
    running_ = false;
}

void ScreenshotManager::Finish() {
    // Products end the series all active (the top view showed them all); the ceiling is back.
    ShowCeiling(true);
    Platform::Log::Info("[ScreenshotManager] 5 views in " +
                        std::to_string(static_cast<int>((NowSeconds() - startedAt_) * 1000)) + " ms: read-back " +
                        std::to_string(static_cast<int>(captureSeconds_ * 1000)) + " ms, uploads " +
                        std::to_string(static_cast<int>(uploadSeconds_ * 1000)) + " ms, " + std::to_string(jpegBytes_) +
                        " bytes");
    // The callback is moved out and the state reset before it is called, so a callback that asks
    // for a new series is not turned away by running_.
    std::function<void()> callback = std::move(receivedCallback);
    receivedCallback = {};
    running_ = false;
    uploading_ = false;
    captured_.clear();
    // Held in a local because a series started from the callback would set the member to its own
    // root.
    Platform::SceneObject* root = screenShotRoot;
    screenShotRoot = nullptr;
    screenshotCam = nullptr;
    if (callback) callback();
    // Listeners hear the end only after the callback has returned, so a save's post has been
    // started by then.
    ScreenshotEvent ended;
    ended.takingScreenshots = false;
    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(ended);
    if (UI::Loader* loader = UI::Loader::Instance()) loader->Hide();
    if (root) Object().GetEngine().Destroy(*root);
}

}  // namespace Velto
