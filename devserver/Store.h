#pragma once
// The demo backend's SQLite store in WAL mode: one writer connection, used by one write session
// at a time, and a few reader connections, so that reads never wait for a writer's commit (and
// its fsync). Every statement takes its values as bound parameters; SQL text is never built from
// request data.
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Devserver {

struct Blob {
    std::string_view bytes;
};

using SqlParam = std::variant<std::nullptr_t, int64_t, std::string_view, Blob>;

struct SqlRow {
    std::vector<std::optional<std::string>> columns;  // text and blobs as bytes, integers as text
    std::vector<int64_t> integers;                    // integer value of each column (0 for others)

    const std::string& Text(size_t i) const;
    int64_t Int(size_t i) const { return integers.at(i); }
    bool IsNull(size_t i) const { return !columns.at(i).has_value(); }
};

class Store;
struct StoreConnection;

// Holds one connection for its lifetime: a reader, or with write = true the writer and an
// IMMEDIATE transaction that is rolled back unless Commit() is called.
class StoreSession {
public:
    StoreSession(Store& store, bool write);
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    std::vector<SqlRow> Query(std::string_view sql, std::initializer_list<SqlParam> params = {});
    std::optional<SqlRow> QueryOne(std::string_view sql, std::initializer_list<SqlParam> params = {});
    // Returns the number of rows changed.
    int Execute(std::string_view sql, std::initializer_list<SqlParam> params = {});
    bool Commit();
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }

private:
    Store& store_;
    StoreConnection* connection_ = nullptr;
    bool write_;
    bool committed_ = false;
    bool ok_ = true;
    std::string error_;
};

class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens or creates the file, switches to WAL and creates the schema. `created` tells whether
    // the schema was new (the caller then seeds it).
    bool Open(const std::string& path, bool* created, std::string* error, int readers = 8);
    // Waits for the sessions in use to end, then closes every connection.
    void Close();
    bool IsOpen() const;

private:
    friend class StoreSession;
    StoreConnection* Acquire(bool write);
    void Release(StoreConnection* connection, bool write);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<StoreConnection> writer_;
    std::vector<std::unique_ptr<StoreConnection>> readers_;
    std::vector<StoreConnection*> freeReaders_;
    bool writerBusy_ = false;
    int inUse_ = 0;
};

}  // namespace Devserver
