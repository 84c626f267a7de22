// The five views of a room: where the camera stands, which products each view shows, the
// order of the uploads, and a failed upload not stopping the series.
#include "shell/ScreenshotManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ShellScene.h"
#include "data/Location.h"
#include "loaders/ImageConverter.h"
#include "platform/SceneObject.h"
#include "platform/render/Camera.h"

using namespace ShellTest;
using Velto::ScreenshotManager;
using Platform::Vector3;

namespace {

void ExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 0.02f) << what;
    EXPECT_NEAR(a.y, b.y, 0.02f) << what;
    EXPECT_NEAR(a.z, b.z, 0.02f) << what;
}

struct ShotScene : Scene {
    ScreenshotManager* shots = nullptr;
    std::shared_ptr<Velto::Data::SubAreaData> area = std::make_shared<Velto::Data::SubAreaData>();
    std::vector<Platform::SceneObject*> productObjects;
    struct Capture {
        Vector3 position, forward;
        std::vector<bool> active;
    };
    std::vector<Capture> captures;
    std::vector<std::string> uploads, raised;
    std::vector<ArvoTools::GlobalEvents::Subscription> subscriptions;
    ShotScene() {
        area->ID = "sa-bath";
        area->Dimensions = {3000, 2600, 4000};
        shots = &engine->CreateObject("ScreenshotManager").AddComponent<ScreenshotManager>();
        shots->room = [this] { return area; };
        shots->products = [this] { return productObjects; };
        shots->capture = [this](Platform::Camera& cam) {
            Capture c{cam.GetTransform().Position(), cam.GetTransform().Forward(), {}};
            for (auto* o : productObjects) c.active.push_back(o->ActiveSelf());
            captures.push_back(c);
            return ScreenshotManager::Bytes{0xFF, 0xD8, static_cast<uint8_t>(captures.size())};
        };
        subscriptions.push_back(ArvoTools::GlobalEvents::Subscription::To<Velto::ScreenshotEvent>(
            std::function<void(Velto::ScreenshotEvent&)>([this](Velto::ScreenshotEvent& e) {
                raised.push_back(e.takingScreenshots ? "taking" : "done");
            })));
        Frame();
    }
    // A product at `position` whose front (+z) points along `front`.
    Platform::SceneObject& AddProduct(const std::string& name, Vector3 position, Vector3 front) {
        Platform::SceneObject& o = engine->CreateObject(name);
        o.GetTransform().SetPosition(position);
        o.GetTransform().SetRotation(glm::rotation(Vector3(0, 0, 1), glm::normalize(front)));
        productObjects.push_back(&o);
        return o;
    }
};

}  // namespace

TEST(ScreenshotViews, TheExampleRoomsCamerasStandWhereTheFormulaPutsThem) {
    // 3 m wide, 2.6 m high, 4 m long; 60 degrees, 16:9.
    auto v = ScreenshotManager::Views({3.0f, 2.6f, 4.0f}, 60.0f, 16.0f / 9.0f);
    ExpectNear(v[0].position, {0, 1.3f, -4.0f}, "front");
    ExpectNear(v[1].position, {0, 1.3f, 4.0f}, "back");
    ExpectNear(v[2].position, {4.0f, 1.3f, 0}, "right");
    ExpectNear(v[3].position, {-4.0f, 1.3f, 0}, "left");
    // max(3, 4) / (16/9) * 0.5 / tan(30 degrees) = 1.949, above the middle height.
    ExpectNear(v[4].position, {0, 1.3f + 1.949f, 0}, "top");
    const Vector3 forward[5] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}};
    for (int i = 0; i < 5; ++i) {
        Vector3 f = Platform::EulerDegrees(v[i].euler.x, v[i].euler.y, v[i].euler.z) * Vector3(0, 0, 1);
        ExpectNear(f, forward[i], ScreenshotManager::kSideNames[static_cast<size_t>(i)]);
    }
}

TEST(ScreenshotSeries, FiveUploadsInOrderEachViewShowingWhatFacesIt) {
    ShotScene s;
    // A basin against the back wall facing into the room (towards -z, the front camera),
    // a cabinet facing the back camera.
    s.AddProduct("Basin", {0, 0.8f, 1.8f}, {0, 0, -1});
    s.AddProduct("Cabinet", {0, 0.4f, -1.8f}, {0, 0, 1});
    s.shots->upload = [&](const std::string& id, const std::string& side, const ScreenshotManager::Bytes& jpeg,
                          std::function<void(bool)> done) {
        s.uploads.push_back(id + "/" + side + "/" + std::to_string(jpeg.back()));
        done(side != "back");  // one failed upload does not stop the series
    };
    bool called = false;
    s.shots->TakeRoomScreenShots([&] { called = true; });
    EXPECT_EQ(s.raised, std::vector<std::string>{"taking"});
    EXPECT_TRUE(Velto::UI::Loader::Instance()->IsShowing());
    s.Run(5.0);
    ASSERT_TRUE(called);
    EXPECT_EQ(s.uploads, (std::vector<std::string>{"sa-bath/front/1", "sa-bath/back/2", "sa-bath/right/3",
                                                   "sa-bath/left/4", "sa-bath/top/5"}));
    ASSERT_EQ(s.captures.size(), 5u);
    ExpectNear(s.captures[0].position, {0, 1.3f, -4.0f}, "front camera");
    ExpectNear(s.captures[1].position, {0, 1.3f, 4.0f}, "back camera");
    ExpectNear(s.captures[1].forward, {0, 0, -1}, "the back camera looks back");
    EXPECT_EQ(s.captures[0].active, (std::vector<bool>{true, false})) << "front: the basin faces it";
    EXPECT_EQ(s.captures[1].active, (std::vector<bool>{false, true})) << "back: the basin faces away";
    EXPECT_EQ(s.captures[4].active, (std::vector<bool>{true, true})) << "top: every product";
    EXPECT_TRUE(s.productObjects[0]->ActiveSelf() && s.productObjects[1]->ActiveSelf()) << "all active at the end";
    EXPECT_EQ(s.raised, (std::vector<std::string>{"taking", "done"}));
    EXPECT_FALSE(Velto::UI::Loader::Instance()->IsShowing());
    EXPECT_EQ(s.engine->Find("screenshotPos"), nullptr);
}

TEST(ScreenshotSeries, TheFiveViewsInOneStepAndEachUploadWaitsForTheAnswerBeforeIt) {
    ShotScene s;
    std::vector<uint64_t> capturedIn;
    auto fake = s.shots->capture;
    s.shots->capture = [&](Platform::Camera& cam) {
        capturedIn.push_back(s.engine->FrameCount());
        return fake(cam);
    };
    std::vector<std::string> sides;
    std::vector<std::function<void(bool)>> answers;
    s.shots->upload = [&](const std::string&, const std::string& side, const ScreenshotManager::Bytes&,
                          std::function<void(bool)> done) {
        sides.push_back(side);
        answers.push_back(std::move(done));
    };
    bool called = false;
    const uint64_t startedIn = s.engine->FrameCount();
    s.shots->TakeRoomScreenShots([&] { called = true; });
    EXPECT_TRUE(capturedIn.empty()) << "the overlay's frame comes first";
    for (int i = 0; i < 8; ++i) s.Frame();
    // Every view is drawn and read back after the first frame, one after another, without waits.
    ASSERT_EQ(capturedIn.size(), 5u);
    for (uint64_t frame : capturedIn) EXPECT_EQ(frame, startedIn + 1);
    // The backend still sees one upload at a time, in order: the second waits for the first answer.
    ASSERT_EQ(sides, std::vector<std::string>{"front"});
    for (size_t answered = 0; answered < 5; ++answered) {
        ASSERT_EQ(answers.size(), answered + 1);
        s.Frame();
        EXPECT_EQ(sides.size(), answered + 1) << "nothing more before the answer";
        EXPECT_FALSE(called);
        answers[answered](answered != 2);
        s.Frame();
        if (answered + 1 < 5) EXPECT_EQ(sides.size(), answered + 2);
    }
    EXPECT_EQ(sides, (std::vector<std::string>{"front", "back", "right", "left", "top"}));
    EXPECT_TRUE(called);
    EXPECT_EQ(s.raised, (std::vector<std::string>{"taking", "done"}));
}

TEST(ScreenshotSeries, TheRoomsPicturesAreEncodedAsJpegOffTheMainThreadAndAGoneManagerDropsThem) {
    // The default capture: the target is read back and encoded; a manager destroyed with a
    // series under way leaves nothing behind that runs later.
    ShotScene s;
    s.shots->capture = nullptr;
    int readBacks = 0;
    s.shots->readBack = [&](Platform::Camera&) {
        // A 64 x 36 target, bottom half green, top half the view's number in red.
        ++readBacks;
        auto t = Platform::Texture::Create(64, 36);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x)
                t->SetPixel(x, y, y < 18 ? Platform::Color32{0, 220, 0, 255}
                                         : Platform::Color32{static_cast<uint8_t>(40 * readBacks), 0, 0, 255});
        return t;
    };
    std::vector<size_t> sizes;
    std::vector<int> reds;
    s.shots->upload = [&](const std::string&, const std::string&, const ScreenshotManager::Bytes& jpeg,
                          std::function<void(bool)> done) {
        sizes.push_back(jpeg.size());
        auto decoded = ImageConverter::ParseTexture("view", jpeg);
        reds.push_back(decoded && decoded->GetWidth() == 64 ? decoded->GetPixel(32, 30).r : -1);
        if (decoded && decoded->GetWidth() == 64) EXPECT_GT(decoded->GetPixel(32, 4).g, 180) << "rows kept upright";
        done(true);
    };
    bool called = false;
    s.shots->TakeRoomScreenShots([&] { called = true; });
    // The encoding runs on worker threads: frames until it is done, for at most 20 s of a loaded
    // machine's time.
    const auto until = [&s](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            s.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    until([&] { return called; });
    ASSERT_TRUE(called);
    ASSERT_EQ(sizes.size(), 5u);
    for (size_t n : sizes) EXPECT_GT(n, 0u) << "a JPEG for every side";
    // Each side's picture is its own view's, in the views' order.
    ASSERT_EQ(reds.size(), 5u);
    for (size_t i = 0; i < reds.size(); ++i) EXPECT_NEAR(reds[i], 40 * static_cast<int>(i + 1), 12) << i;

    // A second series whose first upload is not answered: the other views wait, encoded or
    // being encoded, when the manager goes.
    std::vector<std::function<void(bool)>> held;
    s.shots->upload = [&](const std::string&, const std::string&, const ScreenshotManager::Bytes& jpeg,
                          std::function<void(bool)> done) {
        sizes.push_back(jpeg.size());
        held.push_back(std::move(done));
    };
    bool calledAgain = false;
    s.shots->TakeRoomScreenShots([&] { calledAgain = true; });
    until([&] { return !held.empty(); });
    ASSERT_EQ(held.size(), 1u);
    s.engine->Destroy(s.shots->Object());
    s.Frame();
    held.front()(true);  // an answer that arrives after the manager has gone
    for (int i = 0; i < 5; ++i) s.Frame();
    EXPECT_FALSE(calledAgain);
    EXPECT_EQ(sizes.size(), 6u) << "no upload from a destroyed manager";
}

TEST(ScreenshotSeries, WithoutARoomTheCallbackRunsAtOnceAndNothingIsRaised) {
    ShotScene s;
    s.shots->room = [] { return std::shared_ptr<Velto::Data::SubAreaData>(); };
    bool called = false;
    s.shots->TakeRoomScreenShots([&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_TRUE(s.raised.empty());
    EXPECT_FALSE(Velto::UI::Loader::Instance()->IsShowing());
}

TEST(ScreenshotEncoding, RowsAreFlippedAndAlphaDropped) {
    // Two rows: bottom red, top blue; the JPEG must decode top row first.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16 * 8; ++i) rgba.insert(rgba.end(), {255, 0, 0, 7});
    for (int i = 0; i < 16 * 8; ++i) rgba.insert(rgba.end(), {0, 0, 255, 7});
    auto jpeg = ScreenshotManager::EncodeView(16, 16, rgba);
    ASSERT_GT(jpeg.size(), 100u);
    auto texture = ImageConverter::ParseTexture("view", jpeg);
    ASSERT_TRUE(texture && texture->GetWidth() == 16);
    // Textures keep row 0 at the bottom: the bottom row decodes red, the top blue.
    const auto& px = texture->GetPixels();
    EXPECT_GT(px[0].r, 200);
    EXPECT_LT(px[0].b, 60);
    EXPECT_GT(px[15 * 16].b, 200);
    EXPECT_LT(px[15 * 16].r, 60);
    EXPECT_TRUE(ScreenshotManager::EncodeView(16, 16, std::vector<uint8_t>(10)).empty());
}
