#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/ComponentExtensions.h"
#include "core/SceneSingleton.h"
#include "core/SettingsFile.h"
#include "core/SettingsManager.h"
#include "core/Versioning.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Storage.h"
#include "platform/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"

namespace fs = std::filesystem;

namespace {
struct DemoSettings {
    static constexpr const char* kFileName = "DemoSettings";
    int retries = 3;
    bool FromJson(const boost::json::value& v, std::string& error) {
        const auto* o = v.if_object();
        const auto* r = o ? o->if_contains("retries") : nullptr;
        if (!r || !r->is_int64()) {
            error = "\"retries\" must be a whole number";
            return false;
        }
        retries = static_cast<int>(r->as_int64());
        return true;
    }
};

fs::path TempAssets(const std::string& content) {
    fs::path dir = fs::temp_directory_path() / ("tralvo_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir / "settings");
    if (!content.empty()) std::ofstream(dir / "settings" / "DemoSettings.json") << content;
    return dir;
}
}  // namespace

TEST(SettingsFile, MissingFileWarnsAndUsesDefaults) {
    fs::path dir = TempAssets("");
    fs::remove(dir / "settings" / "DemoSettings.json");
    Platform::Storage::SetAssetsDirectory(dir.string());
    ArvoTools::Util::SettingsFile<DemoSettings>::Unload();
    Platform::ScopedLogCapture log;
    EXPECT_EQ(ArvoTools::Util::SettingsFile<DemoSettings>::Instance().retries, 3);
    EXPECT_TRUE(log.Contains("DemoSettings Settings file not found, using default values."));
    fs::remove_all(dir);
}

TEST(SettingsFile, ReadsTheAssetAndReportsBrokenOnes) {
    fs::path dir = TempAssets(R"({"retries": 7})");
    Platform::Storage::SetAssetsDirectory(dir.string());
    std::string error;
    EXPECT_TRUE(ArvoTools::Util::SettingsFile<DemoSettings>::Preload(error)) << error;
    EXPECT_EQ(ArvoTools::Util::SettingsFile<DemoSettings>::Instance().retries, 7);
    std::ofstream(dir / "settings" / "DemoSettings.json") << R"({"retries": "many"})";
    EXPECT_FALSE(ArvoTools::Util::SettingsFile<DemoSettings>::Preload(error));
    EXPECT_NE(error.find("settings/DemoSettings.json"), std::string::npos);
    EXPECT_NE(error.find("retries"), std::string::npos);
    std::ofstream(dir / "settings" / "DemoSettings.json") << "{";
    EXPECT_FALSE(ArvoTools::Util::SettingsFile<DemoSettings>::Preload(error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
    EXPECT_EQ(ArvoTools::Util::SettingsFile<DemoSettings>::Instance().retries, 3) << "broken file: defaults";
    fs::remove_all(dir);
}

TEST(SettingsManager, RemembersLoginDataCleanedUpAndKeepsItOnClear) {
    fs::path dir = fs::temp_directory_path() / ("tralvo_login_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Platform::Storage::SetDataDirectory(dir.string());
    Platform::Preferences::Reset();
    auto& s = Velto::SettingsManager::Instance();
    EXPECT_FALSE(s.HasLoginData());
    s.SetTenantLoginData(" 12 ", "1011 AB", " a ");
    s.ClearLoginData();
    s.ClearUserData();
    Platform::Preferences::Reset();  // read back from disk
    EXPECT_TRUE(s.HasLoginData());
    EXPECT_EQ(s.LoginHouseNumber(), "12");
    EXPECT_EQ(s.LoginPostcode(), "1011AB");
    EXPECT_EQ(s.LoginActualHouseNumber(), "A");
    s.SetPlannerLoginData("planner @demo.tralvo.nl");
    EXPECT_EQ(s.LoginUsername(), "planner@demo.tralvo.nl");
    Platform::Preferences::Reset();
    fs::remove_all(dir);
}

struct VersionCase {
    const char* text;
    int major, minor, build;
};

class VersionParts : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionParts, SplitOnPoints) {
    const auto& c = GetParam();
    EXPECT_EQ(Versioning::VersionPart(c.text, 0), c.major);
    EXPECT_EQ(Versioning::VersionPart(c.text, 1), c.minor);
    EXPECT_EQ(Versioning::VersionPart(c.text, 2), c.build);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionParts,
                         ::testing::Values(VersionCase{"2.3.10", 2, 3, 10}, VersionCase{"2.3", 2, 3, -1},
                                           VersionCase{"1.x.0", 1, -1, 0}, VersionCase{"", -1, -1, -1},
                                           VersionCase{"10.0.1.7", 10, 0, 1}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SceneSingleton, FindsTheActiveComponentAndLooksAgainWhenItGoes) {
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    EXPECT_EQ(Versioning::Instance(), nullptr);
    EXPECT_EQ(Versioning::Instance(), nullptr);
    auto& first = engine.CreateObject("v1").AddComponent<Versioning>();
    EXPECT_EQ(Versioning::Instance(), &first);
    EXPECT_EQ(first.GetVersion(), Versioning::kBuiltInVersion);
    auto& second = engine.CreateObject("v2").AddComponent<Versioning>();
    engine.Destroy(first.Object());
    EXPECT_EQ(Versioning::Instance(), &second);
    engine.RunFrame();
    engine.Destroy(second.Object());
    EXPECT_EQ(Versioning::Instance(), nullptr);
}

TEST(ComponentExtensions, BrightnessLayersAndDistances) {
    using ArvoTools::Util::ComponentExtensions;
    EXPECT_FLOAT_EQ(ComponentExtensions::GetBrightness({1, 0, 0, 1}), 0.5f);
    EXPECT_FLOAT_EQ(ComponentExtensions::GetBrightness({0.2f, 0.8f, 0.4f, 1}), 0.5f);
    EXPECT_TRUE(ComponentExtensions::IsEqual({0, 0, 0}, {0, 0.001f, 0}, 0.001f));
    EXPECT_FALSE(ComponentExtensions::IsEqual({0, 0, 0}, {0, 0.0011f, 0}, 0.001f));
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    auto& root = engine.CreateObject("root");
    auto& child = engine.CreateObject("child", &root.GetTransform());
    auto& grandchild = engine.CreateObject("grandchild", &child.GetTransform());
    child.SetActive(false);
    ComponentExtensions::SetLayerRecursively(root, 10);
    EXPECT_EQ(grandchild.Layer(), 10);
}

TEST(ComponentExtensions, AverageColorTruncatesTheChannelMeansWithAlphaZero) {
    using ArvoTools::Util::ComponentExtensions;
    using Platform::Color32;
    struct Case {
        const char* what;
        int width, height;
        std::vector<Color32> pixels;
        Color32 mean;
    } cases[] = {
        {"one pixel, alpha dropped", 1, 1, {{10, 20, 30, 255}}, {10, 20, 30, 0}},
        {"means truncated, not rounded", 3, 1, {{0, 255, 1, 9}, {0, 255, 1, 9}, {2, 254, 0, 9}}, {0, 254, 0, 0}},
        {"white and black halves", 2, 2, {{255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         {127, 127, 127, 0}},
        {"no pixels", 0, 0, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Platform::Texture t(c.width, c.height);
        if (!c.pixels.empty()) {
            ASSERT_TRUE(t.SetPixels(Platform::PixelBuffer(c.pixels.begin(), c.pixels.end())));
        }
        EXPECT_EQ(ComponentExtensions::GetAverageColor(t), c.mean) << c.what;
    }
    // A large texture of full channels: sums past 32 bits still give the exact mean.
    Platform::Texture big(4200, 4200);
    Platform::PixelBuffer full(4200u * 4200u, Color32{255, 128, 1, 255});
    ASSERT_TRUE(big.SetPixels(std::move(full)));
    EXPECT_EQ(ComponentExtensions::GetAverageColor(big), (Color32{255, 128, 1, 0}));
}

TEST(ComponentExtensions, DisableStopsAGroupsWidgetsAndEnableRestoresThem) {
    using ArvoTools::Util::ComponentExtensions;
    Platform::ManualClock clock;
    Platform::Engine engine(clock);
    auto& panel = engine.CreateObject("panel");
    auto& group = panel.AddComponent<Platform::UI::CanvasGroup>();
    auto& row = engine.CreateObject("row", &panel.GetTransform());
    auto& buttonObject = engine.CreateObject("button", &row.GetTransform());
    auto& button = buttonObject.AddComponent<Platform::UI::Button>();
    int clicks = 0;
    auto onClickConnection = button.onClick.Add([&] { ++clicks; });

    ComponentExtensions::Disable(group);
    EXPECT_FALSE(Platform::UI::GroupStateOf(buttonObject).interactable);
    EXPECT_FALSE(Platform::UI::GroupStateOf(buttonObject).blocksRaycasts);
    EXPECT_FALSE(button.Press());
    ComponentExtensions::Enable(group);
    EXPECT_TRUE(Platform::UI::GroupStateOf(buttonObject).interactable);
    EXPECT_TRUE(Platform::UI::GroupStateOf(buttonObject).blocksRaycasts);
    EXPECT_TRUE(button.Press());
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);  // the look is not the switch's business
}
