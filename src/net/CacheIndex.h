#pragma once
// The download cache's index on disk: which command is cached under which version, and how
// many bytes its file holds.
//
// The file is text, one entry per line, each line carrying its own check:
//   TralvoCacheIndex 1
//   <check> <size> <version> <command>
// Version and command are percent-escaped (every byte outside "!".."~", and "%" itself), so
// any byte sequence, UTF-8 or not, survives; <check> is a 32-bit FNV-1a of the rest of the
// line in hexadecimal. A line that does not read, fails its check or lacks its line end is
// dropped alone: a damaged index costs re-downloads of those entries, never a wrong file.
//
// CacheIndexWriter keeps its own copy of the index on a background thread and rewrites the
// file (temporary file, fsync, rename) once per batch of changes handed to it; batches that
// arrive while a write is running are merged into the next write. The main thread only
// hands over the changes of a batch, never the whole index.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Velto::Net {

struct CacheIndexEntry {
    std::string version;
    uint64_t size = 0;
    friend bool operator==(const CacheIndexEntry&, const CacheIndexEntry&) = default;
};

using CacheIndexMap = std::map<std::string, CacheIndexEntry>;

std::string EncodeCacheIndex(const CacheIndexMap& index);
// The entries that read; *dropped counts the lines that did not. Text that is not an index
// at all (no header line) gives an empty map and counts as one dropped line.
CacheIndexMap DecodeCacheIndex(std::string_view text, size_t* dropped = nullptr);

// One change of a batch: the command's new entry, or nothing to remove it.
using CacheIndexChange = std::pair<std::string, std::optional<CacheIndexEntry>>;

class CacheIndexWriter {
public:
    CacheIndexWriter(std::string path, CacheIndexMap initial);
    // Writes what is still pending, then stops the thread.
    ~CacheIndexWriter();
    CacheIndexWriter(const CacheIndexWriter&) = delete;
    CacheIndexWriter& operator=(const CacheIndexWriter&) = delete;

    // Queues one batch; the file is rewritten once for it (or for it and later batches together).
    void Apply(std::vector<CacheIndexChange> changes);
    // Writes the whole index now, on the background thread (a missing index file at start).
    void WriteAll();
    // Blocks until every batch queued so far is on disk.
    void Flush();
    // Files written so far (tests and benchmarks).
    uint64_t WritesDone() const;

private:
    void Run();

    std::string path_;
    CacheIndexMap index_;  // the writer thread's copy
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<CacheIndexChange> pending_;
    bool writeRequested_ = false;
    bool stop_ = false;
    uint64_t queued_ = 0;   // batches handed over
    uint64_t written_ = 0;  // batches on disk
    uint64_t writes_ = 0;
    std::thread thread_;
};

}  // namespace Velto::Net
