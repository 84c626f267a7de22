/*
 * Builds the Dutch warning text for one damaged record from its kind and name, and passes finished
 * messages on to UserNotice unchanged.
 */
#include "data/CorruptData.h"

#include "core/UserNotice.h"

namespace Velto::Data {

void ReportCorruptData(const std::string& header, const std::string& message) {
    UserNotice::ReportDataError(header, message);
}

std::string CorruptRecordText(const std::string& kind, const std::string& name) {
    return "LET OP! De data van " + kind + ": " + name +
           " is corrupt. Gedrag in de app kan afwijken van de verwachting";
}

}  // namespace Velto::Data
