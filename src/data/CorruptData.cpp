#include "data/CorruptData.h"

#include "platform/Log.h"

namespace Velto::Data {

void ReportCorruptData(const std::string& header, const std::string& message) {
    // The Messenger joins here once the UI shell provides it; until then the log keeps it.
    Platform::Log::Warning(header + ": " + message);
}

std::string CorruptRecordText(const std::string& kind, const std::string& name) {
    return "LET OP! De data van " + kind + ": " + name +
           " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}

}  // namespace Velto::Data
