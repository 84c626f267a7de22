#pragma once
// Photographs the room that is built from five sides (front, back, right, left, top) with a
// camera of its own and uploads each picture as a JPEG under the sub-area's id and the side's
// name, so that planners see the resident's result. One scene singleton; one series at a time.
//
// A series: ScreenshotEvent(true), the wait overlay "laden...", and once the frame showing it has
// been presented, the five views one after another: put the camera in place and let the walls
// follow it, show every product (for the four sides only those facing the camera), draw the
// camera at once into its 1280 x 720 target (Camera::Render) and read it back. The pixels are
// flipped to RGB and encoded as JPEG on threads of their own while the next views are drawn; the
// screen's own view is back as it was (walls for the main camera, the ceiling shown) before the
// next frame. So the series waits for its work, not for fixed times. The uploads go out one at a
// time in the views' order: each as soon as its JPEG is ready and the one before it has
// answered, success or not; after the fifth answer the callback runs, ScreenshotEvent(false),
// the overlay goes and the camera with "screenshotPos" is destroyed. Without a built room the
// callback runs at once and nothing is raised.
//
// The camera positions are relative to the room's origin, the middle of its floor (see Views); d, the distance of the
// side views, is h * aspect * 0.5 / tan(fov / 2) and the top view stands
// max(w, l) / aspect * 0.5 / tan(fov / 2) above the middle height. Main thread only (the
// encoding threads touch nothing but their own pixels).
#include <array>
#include <cstdint>
#include <deque>
#include <future>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SceneSingleton.h"
#include "platform/Math.h"

namespace Platform {
class Camera;
class SceneObject;
class Texture;
}  // namespace Platform

namespace Velto {

namespace Data {
class SubAreaData;
}

class ScreenshotManager : public ArvoTools::Util::SceneSingleton<ScreenshotManager> {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr int kJpegQuality = 90;
    static constexpr float kMinFacingDot = -0.1f;
    static inline const std::array<const char*, 5> kSideNames = {"front", "back", "right", "left", "top"};

    // The screenshot camera's template: its vertical field of view (degrees) and clipping.
    float cameraFieldOfView = 60.0f;
    float cameraNear = 0.05f;
    float cameraFar = 100.0f;

    Platform::Camera* screenshotCam = nullptr;
    Platform::SceneObject* screenShotRoot = nullptr;
    Platform::Vector3 roomSize{0.0f};
    std::array<Platform::Vector3, 5> screenShotsPositions{};
    std::array<Platform::Vector3, 5> screenShotsRotations{};
    int count = 0;
    std::function<void()> receivedCallback;

    // How a view becomes JPEG bytes, on the main thread once the view is in place (default:
    // draw the camera, read its target back and encode that on a thread of its own);
    // how a picture is uploaded (default: the central manager); which products the room has
    // (default: the product controller's).
    std::function<Bytes(Platform::Camera& camera)> capture;
    // Without `capture`: how the drawn view is read back (default: the camera's render target);
    // the pixels are then encoded on a thread of their own.
    std::function<std::shared_ptr<Platform::Texture>(Platform::Camera& camera)> readBack;
    std::function<void(const std::string& subAreaID, const std::string& side, const Bytes& jpeg,
                       std::function<void(bool)> done)>
        upload;
    std::function<std::vector<Platform::SceneObject*>()> products;
    // The room being photographed (default: the sub-area builder's current room's record).
    std::function<std::shared_ptr<Data::SubAreaData>()> room;

    void TakeRoomScreenShots(std::function<void()> p_callback);
    bool IsRunning() const { return running_; }

    void Update() override;
    void OnDestroy() override;

    struct View {
        Platform::Vector3 position;
        Platform::Vector3 euler;  // degrees
    };
    // The five views of a room of size (w, h, l) metres for a camera of the given vertical
    // field of view (degrees) and aspect, relative to the room's origin.
    static std::array<View, 5> Views(Platform::Vector3 size, float fovDegrees, float aspect);
    // Whether a product's front (its +z axis) turns towards the camera: the dot product of its
    // forward axis and the direction to the camera is at least minDot.
    static bool IsFacing(const Platform::Vector3& productPosition, const Platform::Vector3& productForward,
                         const Platform::Vector3& cameraPosition, float minDot);
    // RGBA rows bottom to top -> RGB rows top to bottom, encoded as JPEG.
    static Bytes EncodeView(int width, int height, const std::vector<uint8_t>& rgbaBottomUp);
    static Bytes EncodeView(int width, int height, const uint8_t* rgbaBottomUp, size_t bytes);

private:
    struct Captured {
        int index = 0;
        std::future<Bytes> jpeg;
    };
    void PlaceView(int index);
    // The five views one after another, each drawn and read back at once.
    void CaptureViews();
    // Starts the next upload when its JPEG is ready and no upload is waiting for its answer.
    void UploadNext();
    void Finish();
    std::future<Bytes> CaptureDefault(Platform::Camera& camera);
    void ShowProducts(int index);
    Platform::Vector3 RoomOrigin() const;
    void ShowCeiling(bool shown);

    bool running_ = false;
    bool uploading_ = false;
    std::deque<Captured> captured_;  // views read back, waiting for their upload, in order
    std::string subAreaID_;
    // Wall-clock figures of the series, logged at its end: main-thread read-back, the series
    // from its start to the last answer, the uploads' round trips.
    double captureSeconds_ = 0, uploadSeconds_ = 0;
    double startedAt_ = 0;
    size_t jpegBytes_ = 0;
};

}  // namespace Velto
