#pragma once
// Developer diagnostics: one plain line per call on stderr, filtered by level.
// Main thread and worker threads may log; lines are never interleaved.
// Tests capture lines with ScopedLogCapture to check what was reported.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

namespace Log {
void SetLevel(LogLevel level);
LogLevel GetLevel();
// "debug", "info", "warning", "error", "off"; false for anything else.
bool ParseLevel(std::string_view text, LogLevel& out);

void Write(LogLevel level, std::string_view line);
inline void Debug(std::string_view line) { Write(LogLevel::Debug, line); }
inline void Info(std::string_view line) { Write(LogLevel::Info, line); }
inline void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
inline void Error(std::string_view line) { Write(LogLevel::Error, line); }
}  // namespace Log

struct LogLine {
    LogLevel level;
    std::string text;
};

// While alive, every line (of any level, filtered or not) is also recorded here.
// Captures nest; the innermost one records. Not for use from several threads' tests at once.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some recorded line contains the fragment.
    bool Contains(std::string_view fragment) const;
    size_t Count(std::string_view fragment) const;
    void Clear();

private:
    friend void LogRecord(LogLevel, std::string_view);
    ScopedLogCapture* previous_ = nullptr;
    std::vector<LogLine> lines_;
};

}  // namespace Platform
