/*
 * Keeps the login fields in the platform's preferences, with no copy in the object itself. The
 * setters normalise the text before storing it, so the getters return it ready for use.
 */
#include "core/SettingsManager.h"

#include <algorithm>
#include <cctype>

#include "platform/Preferences.h"

namespace Velto {
namespace {
std::string WithoutSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}
}  // namespace

SettingsManager& SettingsManager::Instance() {
    static SettingsManager m;
    return m;
}

// Tests for the keys, not their values; a planner's username or a tenant's number is enough.
bool SettingsManager::HasLoginData() const {
    auto& p = Platform::Preferences::Instance();
    return p.HasKey("username") || p.HasKey("houseNumber");
}

std::string SettingsManager::LoginUsername() const { return Platform::Preferences::Instance().GetString("username"); }
std::string SettingsManager::LoginHouseNumber() const {
    return Platform::Preferences::Instance().GetString("houseNumber");
}
std::string SettingsManager::LoginPostcode() const { return Platform::Preferences::Instance().GetString("postcode"); }
std::string SettingsManager::LoginActualHouseNumber() const {
    return Platform::Preferences::Instance().GetString("actualHouseNumber");
}

// Parameter and key names cross here: number goes under "houseNumber", while houseNumber, the
// addition, goes under "actualHouseNumber". The getters read the same keys, so a rename must
// change both sides. An addition of " a 2" is stored as "A2".
void SettingsManager::SetTenantLoginData(const std::string& number, const std::string& zipcode,
                                         const std::string& houseNumber) {
    auto& p = Platform::Preferences::Instance();
    p.SetString("houseNumber", WithoutSpaces(number));
    p.SetString("postcode", WithoutSpaces(zipcode));
    std::string addition = WithoutSpaces(houseNumber);
    std::transform(addition.begin(), addition.end(), addition.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    p.SetString("actualHouseNumber", addition);
}

void SettingsManager::SetPlannerLoginData(const std::string& username) {
    Platform::Preferences::Instance().SetString("username", WithoutSpaces(username));
}

}  // namespace Velto
