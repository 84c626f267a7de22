#pragma once
// Logs a resident in from a deep link such as "tralvo://login?a=TOKEN&e=Lokaal": "a" is the
// session token the backend issued, "e" the environment's name. The platform hands links to
// Deliver (desktop: tralvo --deep-link URL); the manager, one per process in the start scene,
// runs one routine per link:
//   1. raise LogOutEvent, log the current user out, wait 0.2 s;
//   2. take "a" and "e", select that environment, wait 0.1 s;
//   3. log in with the token and raise TenantLoggedInEvent.
// A link is outside input. It ends after step 1 when it is longer than kMaxLinkBytes, lacks
// "a" or "e", repeats one of them, names an unknown environment, or carries a token with
// characters a header cannot hold. Before step 3's event the token is checked with the
// backend (a session refresh); a refused token ends with "Inloggen is niet gelukt" instead of
// a session that fails at every request. The token is never logged. A newer link replaces a
// routine still running. Main thread only.
#include <map>
#include <optional>
#include <string>

#include "platform/Component.h"

class DeepLinkManager : public Platform::Component {
public:
    static constexpr size_t kMaxLinkBytes = 8192;
    static constexpr size_t kMaxTokenBytes = 4096;
    static constexpr double kLogOutWaitSeconds = 0.2;
    static constexpr double kEnvironmentWaitSeconds = 0.1;

    static DeepLinkManager* Instance() { return instance_; }
    // The platform's delivery: to the manager, or kept until one starts.
    static void Deliver(const std::string& link);

    void Start() override;
    void OnDestroy() override;
    void LinkActivated(const std::string& link);

    struct LinkParameters {
        std::string token;
        std::string environment;
    };
    // The query's "a" and "e", percent-decoded; nothing when the link does not qualify (the
    // reason in `why`, free of the token).
    static std::optional<LinkParameters> Parse(const std::string& link, std::string& why);
    // Percent-decoding of one query component; nothing on a broken escape.
    static std::optional<std::string> PercentDecode(const std::string& text);

private:
    static DeepLinkManager* instance_;
    static std::optional<std::string>& Pending();
    unsigned generation_ = 0;
};
