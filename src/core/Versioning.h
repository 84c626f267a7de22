#pragma once
// The app's own version, "major.minor.build", configured in the start scene.
#include <string>

#include "core/SceneSingleton.h"

#ifndef TRALVO_APP_VERSION
#define TRALVO_APP_VERSION "1.0.0"
#endif

class Versioning : public ArvoTools::Util::SceneSingleton<Versioning> {
public:
    static constexpr const char* kBuiltInVersion = TRALVO_APP_VERSION;

    std::string version = kBuiltInVersion;
    // The label that shows the version; the start scene's version text.
    std::string txtVersion;

    void Awake() override {
        if (txtVersion.empty()) txtVersion = version;
    }
    std::string GetVersion() const { return txtVersion; }
    // The parts of `version`; -1 for a part that is missing or not a number.
    int VERSION_MAJOR() const { return Part(0); }
    int VERSION_MINOR() const { return Part(1); }
    int VERSION_BUILD() const { return Part(2); }

    // Part i of a dotted version text, -1 when missing or not a whole number.
    static int VersionPart(const std::string& text, int index);

private:
    int Part(int i) const { return VersionPart(version, i); }
};
