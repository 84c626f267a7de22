#pragma once
// The one way the records tell the user that backend data is corrupt: a message titled
// "Foutmelding" with the button "OK". It goes to the scene's Messenger when there is one;
// without a Messenger the message becomes a warning line "Foutmelding: <text>" in the log,
// so it is never lost. Main thread only.
#include <functional>
#include <string>

namespace Velto::Data {

inline constexpr const char* kCorruptDataHeader = "Foutmelding";

void ReportCorruptData(const std::string& header, const std::string& message);

// The corrupt-data text of a record kind: "LET OP! De data van {kind}: {name} is corrupt.
// Gedrag in de app kan afwijken van de verwachting".
std::string CorruptRecordText(const std::string& kind, const std::string& name);

}  // namespace Velto::Data
