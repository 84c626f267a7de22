#pragma once
// What the user is told, in Dutch through the Messenger (core/UserNotice.h), when the network
// side fails in a way the user must know about: a catalogue that arrived incomplete, a device
// too full to keep downloaded files. (A refused server certificate reaches the callers as
// WebRequester::unsafeConnectionText, which they show.) Main thread only.
#include <cstddef>
#include <string>

namespace Velto::Net::Notices {

inline const std::string errorHeader = "Foutmelding";
inline const std::string deviceFullText =
    "Het apparaat is vol: gedownloade bestanden kunnen niet worden bewaard. Maak ruimte vrij en probeer het opnieuw.";

// "De catalogus kon niet volledig worden geladen: 3 van de 40 producten ontbreken. ..."
std::string CatalogueIncompleteText(size_t missing, size_t total);

// Shows the device-full message; while it is open (until its OK), further calls show nothing,
// so a burst of failed writes gives one message.
void DeviceFull();
// True for the errors of a full device or an exhausted quota (ENOSPC, EDQUOT).
bool IsDeviceFull(int errorNumber);

// Shows that `missing` of `total` product records could not be loaded.
void CatalogueIncomplete(size_t missing, size_t total);

// Forgets an open device-full message (tests).
void Reset();

}  // namespace Velto::Net::Notices
