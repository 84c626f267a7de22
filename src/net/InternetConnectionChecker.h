#pragma once
// A connectivity probe that no flow of the app uses: reads a well-known public page and
// looks for its schema.org marker. Blocks the caller until the page has been read (at most
// the records' deadline of WebRequesterSettings' "transfers"), so it must not run inside the
// frame loop.
#include <string>

class InternetConnectionChecker {
public:
    // The page of WebRequesterSettings' "internetCheckUrl".
    static bool HasInternet();
    // True when the page answers with a status from 200 to 298 and its first 80 characters
    // hold "schema.org/WebPage"; any error gives false.
    static bool HasInternet(const std::string& url);
};
