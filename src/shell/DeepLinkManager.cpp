/*
 * Turns an incoming link into a resident's session, and leaves the app logged out when the link
 * fails. Deliver passes a link to the running manager or parks it until Start picks it up;
 * LinkActivated then logs out, parses, and continues through two timed waits and one backend
 * answer. These steps share generation_, which LinkActivated raises for each link, so a delayed
 * step of an earlier link finds a different number and stops. Parse and PercentDecode work on text
 * alone and touch none of that state.
 */
#include "shell/DeepLinkManager.h"

#include "core/Events.h"
#include "core/GlobalEventsManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "session/CentralManager.h"
#include "shell/EnvironmentSelector.h"
#include "ui/Messenger.h"

DeepLinkManager* DeepLinkManager::instance_ = nullptr;

// A function-local static is created on first use, so a link can be parked however early Deliver
// is called.
std::optional<std::string>& DeepLinkManager::Pending() {
    static std::optional<std::string> pending;
    return pending;
}

void DeepLinkManager::Deliver(const std::string& link) {
    if (instance_) {
        instance_->LinkActivated(link);
        return;
    }
    // There is a single slot: a second link that arrives before Start replaces the first.
    Pending() = link;
}

void DeepLinkManager::Start() {
    instance_ = this;
    if (Pending()) {
        std::string link = std::move(*Pending());
        // Moving the text out leaves the optional engaged, so without this reset a manager started
        // later would process a leftover string.
        Pending().reset();
        LinkActivated(link);
    }
}

void DeepLinkManager::OnDestroy() {
    // A manager that another has replaced as the instance must not clear its successor's pointer.
    if (instance_ == this) instance_ = nullptr;
}

std::optional<std::string> DeepLinkManager::PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present. For "%41" the test at i = 0 is 2 >= 3, so decoding goes on
        // and gives 4 * 16 + 1 = 65, the letter A; for "%4" it is 2 >= 2 and fails. A plus sign
        // stays a plus and does not become a space.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<DeepLinkManager::LinkParameters> DeepLinkManager::Parse(const std::string& link, std::string& why) {
    if (link.size() > kMaxLinkBytes) {
        why = "the link is " + std::to_string(link.size()) + " bytes long";
        return std::nullopt;
    }
    size_t q = link.find('?');
    if (q == std::string::npos) {
        why = "the link has no query";
        return std::nullopt;
    }
    std::string query = link.substr(q + 1);
    if (size_t hash = query.find('#'); hash != std::string::npos) query.resize(hash);
    std::map<std::string, int> seen;
    LinkParameters p;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        // Keys are compared as written, before any decoding. Other parameters are skipped, so they
        // may repeat or hold broken escapes without rejecting the link.
        if (key != "a" && key != "e") continue;
        if (++seen[key] > 1) {
            why = "the parameter \"" + key + "\" is given more than once";
            return std::nullopt;
        }
        // A key without "=" gets an empty value, which the check after the loop reports as
        // missing.
        std::optional<std::string> value = PercentDecode(eq == std::string::npos ? "" : pair.substr(eq + 1));
        if (!value) {
            why = "the parameter \"" + key + "\" has a broken escape";
            return std::nullopt;
        }
        (key == "a" ? p.token : p.environment) = std::move(*value);
    }
    if (p.token.empty() || p.environment.empty()) {
        why = p.token.empty() ? "the link has no token (\"a\")" : "the link has no environment (\"e\")";
        return std::nullopt;
    }
    if (p.token.size() > kMaxTokenBytes) {
        why = "the token is too long";
        return std::nullopt;
    }
    // Runs on the decoded token, so a line break written as %0A is caught too.
    for (unsigned char c : p.token)
        if (c < 0x21 || c > 0x7E) {
            // It travels in a header: no spaces, no line breaks, nothing beyond ASCII.
            why = "the token has characters a header cannot carry";
            return std::nullopt;
        }
    return p;
}

void DeepLinkManager::LinkActivated(const std::string& link) {
    const unsigned generation = ++generation_;
    using ArvoTools::GlobalEvents::GlobalEventsManager;
    // Step 1, whatever the link holds: nobody stays logged in under a link meant for another.
    GlobalEventsManager::Raise(Velto::LogOutEvent{});
    if (Velto::CentralManager* m = Velto::CentralManager::Instance()) m->LogOut();
    std::string why;
    std::optional<LinkParameters> params = Parse(link, why);
    Platform::Engine& engine = Object().GetEngine();
    // The parse result travels by value and is acted on only after the wait, so a bad link has the
    // same log-out as a good one and its warning follows later.
    engine.WaitSeconds(Token(), kLogOutWaitSeconds, [this, generation, params, why, &engine] {
        if (generation != generation_) return;
        if (!params) {
            Platform::Log::Warning("[DeepLinkManager] link ignored: " + why);
            return;
        }
        if (!Velto::Shell::SelectEnvironmentByName(params->environment)) {
            Platform::Log::Warning("[DeepLinkManager] link ignored: no environment named \"" + params->environment +
                                   "\"");
            return;
        }
        EnviromentChangedEvent changed;
        changed.enviromentName = params->environment;
        ArvoTools::GlobalEvents::GlobalEventsManager::Raise(changed);
        engine.WaitSeconds(Token(), kEnvironmentWaitSeconds, [this, generation, token = params->token] {
            if (generation != generation_) return;
            Velto::CentralManager* m = Velto::CentralManager::Instance();
            if (!m) return;
            m->DeepLinkLogin(token);
            // RefreshSession takes no life token, so the callback carries a weak one: the manager
            // may be destroyed before the backend answers.
            auto alive = std::weak_ptr<Platform::LifeToken>(Token());
            m->RefreshSession([this, alive, generation](bool ok) {
                // The life check must come first, because generation_ is read through this. The
                // generation test keeps a late refusal of an old link from logging out a newer
                // link's session.
                if (alive.expired() || !alive.lock()->alive || generation != generation_) return;
                if (!ok) {
                    Platform::Log::Warning("[DeepLinkManager] the backend refused the link's session");
                    // DeepLinkLogin has already installed the token, so a refusal must clear the
                    // session again before the event tells the screens.
                    if (Velto::CentralManager* cm = Velto::CentralManager::Instance()) cm->LogOut();
                    ArvoTools::GlobalEvents::GlobalEventsManager::Raise(Velto::LogOutEvent{});
                    if (Messenger* messenger = Messenger::Instance())
                        messenger->AddMessage("Inloggen is niet gelukt",
                                              "De link om in te loggen is ongeldig of verlopen. Log in met uw "
                                              "gegevens of vraag een nieuwe link aan.",
                                              {}, "OK");
                    return;
                }
                Platform::Log::Info("[DeepLinkManager] logged in from a link");
                ArvoTools::GlobalEvents::GlobalEventsManager::Raise(Velto::TenantLoggedInEvent{});
            });
        });
    });
}
