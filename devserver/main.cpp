// tralvo-devserver: the demo backend of the app's "Lokaal" environment.
//   tralvo-devserver --db FILE [--host H] [--port P] [--tls-cert C --tls-key K] [--seed-only] [--print-logins]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "DevServer.h"
#include "platform/Log.h"

namespace {

void Usage() {
    std::cerr << "usage: tralvo-devserver --db FILE [--host ADDRESS] [--port N (0 = any free port)]\n"
                 "                        [--tls-cert FILE --tls-key FILE] [--seed-only] [--print-logins]\n"
                 "                        [--log-level debug|info|warning|error|off]\n";
}

}  // namespace

// Exit codes tell a calling script what happened: 2 for a bad command line, 1 when seeding or
// starting fails, 0 after the help text, a finished seeding or a stop by signal. An option given
// twice keeps its last value.
int main(int argc, char** argv) {
    Devserver::DevServerOptions options;
    bool seedOnly = false, printLogins = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. With no argument left it ends the process itself, so the branches below need no
        // check.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            *out = argv[++i];
        };
        std::string text;
        if (arg == "--db") {
            value(&options.dbPath);
        } else if (arg == "--host") {
            value(&options.host);
        } else if (arg == "--port") {
            value(&text);
            char* end = nullptr;
            long port = std::strtol(text.c_str(), &end, 10);
            // The whole text must be a number: "80x" leaves end at the x, and an empty text leaves
            // end at its start. A number too large for long comes back as LONG_MAX and fails the
            // range check.
            if (end == text.c_str() || *end != '\0' || port < 0 || port > 65535) {
                std::cerr << "invalid port " << text << "\n";
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--tls-cert") {
            value(&options.tlsCert);
        } else if (arg == "--tls-key") {
            value(&options.tlsKey);
        } else if (arg == "--seed-only") {
            seedOnly = true;
        } else if (arg == "--print-logins") {
            printLogins = true;
        } else if (arg == "--log-level") {
            value(&text);
            Platform::LogLevel level;
            if (!Platform::Log::ParseLevel(text, level)) {
                std::cerr << "invalid log level " << text << "\n";
                return 2;
            }
            Platform::Log::SetLevel(level);
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "unknown option " << arg << "\n";
            Usage();
            return 2;
        }
    }
    if (options.dbPath.empty()) {
        Usage();
        return 2;
    }
    // The two differ only when one file is given without the other; none or both pass.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        std::cerr << "--tls-cert and --tls-key go together\n";
        return 2;
    }
    std::string error;
    if (seedOnly) {
        if (!Devserver::DevServer::SeedOnly(options, &error)) {
            std::cerr << "tralvo-devserver: " << error << "\n";
            return 1;
        }
        std::cout << "database ready: " << options.dbPath << std::endl;
        if (printLogins) {
            for (const auto& line : Devserver::DevServer::LoginLines(options.seed)) std::cout << line << "\n";
        }
        return 0;
    }

    // Signals are taken by a waiting thread (sigwait), not by a handler, so stopping runs as
    // ordinary code: requests in flight finish and the database closes cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Done before Start, because new threads inherit the mask of the thread that creates them. A
    // thread without it could take the signal, whose default action ends the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Devserver::DevServer server;
    if (!server.Start(options, &error)) {
        std::cerr << "tralvo-devserver: " << error << "\n";
        return 1;
    }
    if (printLogins) {
        std::cout << "Demo-inloggegevens:\n";
        for (const auto& line : Devserver::DevServer::LoginLines(options.seed)) std::cout << "  " << line << "\n";
    }
    // The pair check above makes the certificate alone enough to tell.
    const bool tls = !options.tlsCert.empty();
    // Port() rather than options.port, which may be 0 for any free port. std::endl flushes, so a
    // process reading this through a pipe sees it at once.
    std::cout << "tralvo-devserver listening on " << (tls ? "https://" : "http://") << options.host << ":"
              << server.Port() << std::endl;

    int received = 0;
    // Blocks until one of the two signals is pending; one that arrived during Start is taken here
    // straight away.
    sigwait(&signals, &received);
    std::cout << "tralvo-devserver stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    server.Stop();
    return 0;
}
