/*
 * Turns the cache index into checked text lines and back, and keeps its file up to date from a
 * background thread. Encoding escapes version and command, so plain spaces and line feeds can
 * serve as separators; decoding verifies a line's check before it splits the fields. The writer
 * collects changes under a mutex, applies them to a map that its thread alone uses once started,
 * and writes the file without holding the lock. Counters of batches queued and handled let a
 * caller wait for its own batch.
 */
#include "net/CacheIndex.h"

#include <charconv>

#include "platform/Log.h"
#include "platform/Storage.h"

namespace Velto::Net {

namespace {

constexpr std::string_view kHeader = "TralvoCacheIndex 1";
constexpr char kHex[] = "0123456789abcdef";

uint32_t Check(std::string_view text) {
    uint32_t h = 2166136261u;
    // Read as unsigned char, because a negative char would be sign-extended and change the upper
    // bits of h, giving another check where char is signed.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        // A space becomes "%20" and a line feed "%0a", so neither separator can occur inside a
        // field. A percent sign becomes "%25" and is not mistaken for an escape.
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Two digits must follow: in "a%4" i is 1 and i + 2 equals the size 3, so the text is
        // refused before anything past its end is read.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// "<size> <version> <command>" after the check field.
std::optional<std::pair<std::string, CacheIndexEntry>> ReadBody(std::string_view body) {
    const size_t a = body.find(' ');
    if (a == std::string_view::npos) return std::nullopt;
    const size_t b = body.find(' ', a + 1);
    // Escaped fields hold no spaces, so a third one means the line is malformed.
    if (b == std::string_view::npos || body.find(' ', b + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view sizeText = body.substr(0, a);
    uint64_t size = 0;
    auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // from_chars stops at the first non-digit without an error, so "12x" is refused only because
    // end falls short of the field's end.
    if (ec != std::errc() || end != sizeText.data() + sizeText.size() || sizeText.empty()) return std::nullopt;
    auto version = Unescape(body.substr(a + 1, b - a - 1));
    auto command = Unescape(body.substr(b + 1));
    // An empty version is accepted, an empty command is not.
    if (!version || !command || command->empty()) return std::nullopt;
    return std::make_pair(std::move(*command), CacheIndexEntry{std::move(*version), size});
}

}  // namespace

std::string EncodeCacheIndex(const CacheIndexMap& index) {
    std::string out(kHeader);
    out += '\n';
    std::string body;
    for (const auto& [command, entry] : index) {
        body.clear();
        body += std::to_string(entry.size);
        body += ' ';
        AppendEscaped(body, entry.version);
        body += ' ';
        AppendEscaped(body, command);
        const uint32_t check = Check(body);
        // Highest digit first with leading zeros kept, so the field is eight characters wide and
        // the decoder finds its space at index 8.
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(check >> shift) & 0xF];
        out += ' ';
        out += body;
        out += '\n';
    }
    return out;
}

CacheIndexMap DecodeCacheIndex(std::string_view text, size_t* dropped) {
    CacheIndexMap index;
    size_t bad = 0;
    const size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos || text.substr(0, firstEnd) != kHeader) {
        if (dropped) *dropped = 1;
        return index;
    }
    size_t pos = firstEnd + 1;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            ++bad;  // a line cut short: its command may be cut too
            break;
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Eight digits, the space and at least one character of body make ten.
        if (line.size() < 10 || line[8] != ' ') {
            ++bad;
            continue;
        }
        uint32_t check = 0;
        auto [p, ec] = std::from_chars(line.data(), line.data() + 8, check, 16);
        const std::string_view body = line.substr(9);
        if (ec != std::errc() || p != line.data() + 8 || check != Check(body)) {
            ++bad;
            continue;
        }
        auto entry = ReadBody(body);
        if (!entry) {
            ++bad;
            continue;
        }
        // If a command occurs on two lines, the later one wins.
        index[std::move(entry->first)] = std::move(entry->second);
    }
    if (dropped) *dropped = bad;
    return index;
}

// --- The writer ---

CacheIndexWriter::CacheIndexWriter(std::string path, CacheIndexMap initial)
    : path_(std::move(path)), index_(std::move(initial)) {
    // Started in the body, when the members Run uses have been constructed.
    thread_ = std::thread([this] { Run(); });
}

CacheIndexWriter::~CacheIndexWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CacheIndexWriter::Apply(std::vector<CacheIndexChange> changes) {
    {
        std::lock_guard lock(mutex_);
        for (auto& c : changes) pending_.push_back(std::move(c));
        // Kept apart from pending_, so the empty batch from WriteAll still causes a write.
        writeRequested_ = true;
        ++queued_;
    }
    wake_.notify_all();
}

void CacheIndexWriter::WriteAll() { Apply({}); }

void CacheIndexWriter::Flush() {
    std::unique_lock lock(mutex_);
    // Fixed at entry: with queued_ at 5 the wait ends once written_ reaches 5, even if batch 6 has
    // arrived since.
    const uint64_t target = queued_;
    done_.wait(lock, [&] { return written_ >= target; });
}

uint64_t CacheIndexWriter::WritesDone() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void CacheIndexWriter::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stop_ || writeRequested_; });
        // A requested write goes before the stop, so batches queued ahead of the destructor are
        // still handled.
        if (!writeRequested_ && stop_) return;
        std::vector<CacheIndexChange> changes;
        changes.swap(pending_);
        writeRequested_ = false;
        // Read under the same lock as the swap. If batch 4 arrives while 3 is being written,
        // written_ becomes 3 and a Flush for 4 waits for another round.
        const uint64_t batch = queued_;
        lock.unlock();
        for (auto& [command, entry] : changes) {
            if (entry)
                index_[command] = std::move(*entry);
            else
                index_.erase(command);
        }
        const std::string text = EncodeCacheIndex(index_);
        if (!Platform::Storage::WriteFileAtomically(path_, text))
            Platform::Log::Warning("[DownloadManager.UpdateDictionary] could not write the cache index");
        lock.lock();
        ++writes_;
        written_ = batch;
        done_.notify_all();
    }
}

}  // namespace Velto::Net
