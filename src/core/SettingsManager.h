#pragma once
// Remembered login data in the persistent preferences. Survives a log-out:
// clearing does nothing, so the login screen can fill its fields again.
#include <string>

namespace Velto {

class SettingsManager {
public:
    static SettingsManager& Instance();

    bool HasLoginData() const;
    std::string LoginUsername() const;
    std::string LoginHouseNumber() const;
    std::string LoginPostcode() const;
    std::string LoginActualHouseNumber() const;
    // Spaces removed; the addition also upper case.
    void SetTenantLoginData(const std::string& number, const std::string& zipcode, const std::string& houseNumber);
    void SetPlannerLoginData(const std::string& username);
    void ClearLoginData() {}
    void ClearUserData() {}
};

}  // namespace Velto
