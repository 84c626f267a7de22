#include "data/CorruptData.h"

#include "platform/Log.h"
#include "ui/Messenger.h"

namespace Velto::Data {

void ReportCorruptData(const std::string& header, const std::string& message) {
    if (Messenger* messenger = Messenger::Instance()) {
        messenger->AddMessage(header, message, {}, "OK");
        return;
    }
    Platform::Log::Warning(header + ": " + message);
}

std::string CorruptRecordText(const std::string& kind, const std::string& name) {
    return "LET OP! De data van " + kind + ": " + name +
           " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}

}  // namespace Velto::Data
