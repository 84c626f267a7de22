#pragma once
// A demo backend database seeded once per build of a test executable, and the server options
// of tests (an ephemeral port, the cheapest hash cost). Shared by the backend's own tests and
// the app's integration tests.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DevServer.h"
#include "gtest/gtest.h"

namespace DevserverTest {

inline Devserver::DevServerOptions TestOptions() {
    Devserver::DevServerOptions o;
    o.port = 0;
    // The cheapest argon2id cost: tests check behaviour, not the hash's strength.
    o.pwhashOpsLimit = 1;
    o.pwhashMemLimit = 8192;
    o.workerThreads = 16;
    return o;
}

inline std::string TemplateDatabase() {
    namespace fs = std::filesystem;
    struct stat st {};
    stat("/proc/self/exe", &st);
    const fs::path dir = fs::path(TRALVO_BINARY_DIR) / "devserver-test";
    fs::create_directories(dir);
    // One template per test executable and build of it; templates of its earlier builds go.
    const std::string exe = fs::read_symlink("/proc/self/exe").filename().string();
    const std::string prefix = "seeded-" + exe + "-";
    const fs::path file = dir / (prefix + std::to_string(st.st_mtime) + ".sqlite");
    if (!fs::exists(file)) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.path() != file) fs::remove(entry.path(), ec);
        }
        const fs::path temp = dir / ("seeding-" + std::to_string(getpid()) + ".sqlite");
        auto options = TestOptions();
        options.dbPath = temp.string();
        std::string error;
        if (!Devserver::DevServer::SeedOnly(options, &error)) {
            ADD_FAILURE() << "seed failed: " << error;
            return {};
        }
        fs::rename(temp, file);  // atomic: parallel tests see a complete file or none
    }
    return file.string();
}

}  // namespace DevserverTest
