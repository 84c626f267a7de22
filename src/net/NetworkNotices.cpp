/*
 * Builds the Dutch notices and hands them to the user-notice sink. One flag, set while the
 * device-full message is open, holds back repeats; the catalogue notice has no such guard and
 * shows on each call with a nonzero count.
 */
#include "net/NetworkNotices.h"

#include <cerrno>

#include "core/UserNotice.h"

namespace Velto::Net::Notices {

namespace {
bool& DeviceFullOpen() {
    static bool open = false;
    return open;
}
}  // namespace

std::string CatalogueIncompleteText(size_t missing, size_t total) {
    return "De catalogus kon niet volledig worden geladen: " + std::to_string(missing) + " van de " +
           std::to_string(total) + " producten " + (missing == 1 ? "ontbreekt" : "ontbreken") +
           ". Controleer de verbinding en probeer het later opnieuw.";
}

void DeviceFull() {
    if (DeviceFullOpen()) return;
    // Set before the message is shown, so a callback that runs at once still leaves the flag
    // cleared.
    DeviceFullOpen() = true;
    UserNotice::ShowMessage(errorHeader, deviceFullText, [] { DeviceFullOpen() = false; });
}

bool IsDeviceFull(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

void CatalogueIncomplete(size_t missing, size_t total) {
    if (missing == 0) return;
    UserNotice::ShowMessage(errorHeader, CatalogueIncompleteText(missing, total));
}

void Reset() { DeviceFullOpen() = false; }

}  // namespace Velto::Net::Notices
