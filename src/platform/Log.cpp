/*
 * Records each log line in the innermost live capture, then prints it to stderr if its level
 * reaches the threshold. One mutex covers both steps, the capture chain and the recorded lines.
 * The threshold is atomic, so it can change without that lock.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Platform {
namespace {
std::atomic<LogLevel> g_level{LogLevel::Info};
std::mutex g_mutex;
ScopedLogCapture* g_capture = nullptr;

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Off: break;
    }
    return "off";
}
}  // namespace

// The caller must hold g_mutex, as Write does; it is not recursive, so it can't be locked again
// here.
void LogRecord(LogLevel level, std::string_view line) {
    if (g_capture) g_capture->lines_.push_back({level, std::string(line)});
}

namespace Log {
void SetLevel(LogLevel level) { g_level = level; }
LogLevel GetLevel() { return g_level; }

// Matching is exact and case-sensitive; out is untouched on failure.
bool ParseLevel(std::string_view text, LogLevel& out) {
    for (LogLevel l : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off}) {
        if (text == LevelName(l)) {
            out = l;
            return true;
        }
    }
    return false;
}

void Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(g_mutex);
    LogRecord(level, line);
    // A threshold of Off (4) drops even Error (3); a line sent at Off would pass that comparison,
    // hence the second test.
    if (level < g_level.load() || level == LogLevel::Off) return;
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(line.size()), line.data());
}
}  // namespace Log

ScopedLogCapture::ScopedLogCapture() {
    std::lock_guard lock(g_mutex);
    // Captures must end in reverse order of creation, since each restores the one it replaced.
    previous_ = g_capture;
    g_capture = this;
}

ScopedLogCapture::~ScopedLogCapture() {
    std::lock_guard lock(g_mutex);
    g_capture = previous_;
}

std::vector<LogLine> ScopedLogCapture::Lines() const {
    std::lock_guard lock(g_mutex);
    return lines_;
}

bool ScopedLogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

size_t ScopedLogCapture::Count(std::string_view fragment) const {
    std::lock_guard lock(g_mutex);
    size_t n = 0;
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

void ScopedLogCapture::Clear() {
    std::lock_guard lock(g_mutex);
    lines_.clear();
}

}  // namespace Platform
