#pragma once
// The demo backend's SQLite store: one connection, used by one request at a time (a mutex), WAL
// journal. Every statement takes its values as bound parameters; SQL text is never built from
// request data.
#include <cstdint>
#include <map>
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

// Holds the store's lock for its lifetime; with write = true it also holds an IMMEDIATE
// transaction that is rolled back unless Commit() is called.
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
    std::unique_lock<std::mutex> lock_;
    bool write_;
    bool committed_ = false;
    bool ok_ = true;
    std::string error_;
};

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens or creates the file, switches to WAL and creates the schema. `created` tells whether
    // the schema was new (the caller then seeds it).
    bool Open(const std::string& path, bool* created, std::string* error);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

private:
    friend class StoreSession;
    sqlite3_stmt* Prepare(std::string_view sql, std::string* error);
    bool ExecScript(const char* sql, std::string* error);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace Devserver
