/*
 * Fetches one page in a blocking call, then accepts it on three grounds: a response came in, its
 * status is in range and the marker stands near its start.
 */
#include "net/InternetConnectionChecker.h"

#include <algorithm>

#include "core/SettingsFile.h"
#include "net/WebRequesterSettings.h"
#include "platform/http/HttpClient.h"

bool InternetConnectionChecker::HasInternet() {
    const auto& settings = ArvoTools::Util::SettingsFile<WebRequesterSettings>::Instance();
    return HasInternet(settings.internetCheckUrl);
}

bool InternetConnectionChecker::HasInternet(const std::string& url) {
    const auto& settings = ArvoTools::Util::SettingsFile<WebRequesterSettings>::Instance();
    Platform::Http::Settings http = settings.http;
    // Changes a copy, so the lower ceiling leaves the shared settings as they were.
    http.maxBodyBytes = std::min<size_t>(http.maxBodyBytes, size_t{8} * 1024 * 1024);
    Platform::Http::Request request;
    request.url = url;
    // The caller waits for the page: a record's deadline and limit, never longer.
    request.deadline = settings.transfers.records.Deadline();
    request.maxBodyBytes = settings.transfers.records.maxBytes;
    const Platform::Http::Response r = Platform::Http::Client::FetchBlocking(std::move(request), http);
    if (!r.received || r.status < 200 || r.status > 298) return false;
    // The minimum keeps the end iterator inside a body shorter than 80 bytes. The 18-character
    // marker must start at offset 62 or earlier to be found.
    const std::string head(r.body.begin(), r.body.begin() + static_cast<long>(std::min<size_t>(80, r.body.size())));
    return head.find("schema.org/WebPage") != std::string::npos;
}
