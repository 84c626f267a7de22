/*
 * Keeps the program's data in one SQLite file and hands out access to it in sessions. The store
 * owns one writing connection and a pool of reading ones; a session borrows one of them for its
 * whole life, waiting until one is free, and gives it back in its destructor. A write session is a
 * single transaction that is rolled back unless it was committed. Statements go through a
 * per-connection cache, and the first error in a session stops all its later work. The mutex
 * guards the lists and counters, not the SQL itself, which runs outside it.
 */
#include "Store.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/Log.h"

namespace Devserver {

namespace {

// Configurations keep their newest versions (DevServerOptions::keptVersions); screenshots one per
// sub-area and side; answers one row per resident and question. Secrets (PIN, password, token)
// are stored only as hashes.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS locations(
  id TEXT PRIMARY KEY, sort INTEGER NOT NULL, is_reference INTEGER NOT NULL, type TEXT NOT NULL,
  street TEXT NOT NULL, house_number TEXT NOT NULL, addition TEXT NOT NULL, zip_code TEXT NOT NULL,
  city TEXT NOT NULL, country TEXT NOT NULL, tenant_end_date TEXT NOT NULL, ordered_at INTEGER);
CREATE TABLE IF NOT EXISTS sub_areas(
  id TEXT PRIMARY KEY, location_id TEXT NOT NULL REFERENCES locations(id), sort INTEGER NOT NULL,
  type TEXT NOT NULL, dimensions TEXT NOT NULL, editable INTEGER NOT NULL, status TEXT NOT NULL,
  saved_by_tenant INTEGER NOT NULL, config_id TEXT NOT NULL, config_name TEXT NOT NULL,
  floor_type TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS config_versions(
  sub_area_id TEXT NOT NULL REFERENCES sub_areas(id), version INTEGER NOT NULL,
  selected_design_id TEXT NOT NULL, designs TEXT NOT NULL, saved_by TEXT NOT NULL,
  saved_at INTEGER NOT NULL, PRIMARY KEY(sub_area_id, version));
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY, kind TEXT NOT NULL, email TEXT UNIQUE, location_id TEXT REFERENCES locations(id),
  secret_hash TEXT NOT NULL, terms_accepted INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS login_failures(key TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS login_failures_key ON login_failures(key, at);
CREATE TABLE IF NOT EXISTS login_locks(key TEXT PRIMARY KEY, until INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS login_pending(attempt TEXT NOT NULL, key TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS login_pending_key ON login_pending(key);
CREATE INDEX IF NOT EXISTS login_pending_attempt ON login_pending(attempt);
CREATE TABLE IF NOT EXISTS login_trusted(key TEXT PRIMARY KEY, at INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS questions(
  id TEXT PRIMARY KEY, sub_area_id TEXT NOT NULL REFERENCES sub_areas(id), sort INTEGER NOT NULL,
  question TEXT NOT NULL, answers TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS answers(
  user_id TEXT NOT NULL, question_id TEXT NOT NULL, checked TEXT NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY(user_id, question_id));
CREATE TABLE IF NOT EXISTS products(
  id TEXT PRIMARY KEY, sort INTEGER NOT NULL, published INTEGER NOT NULL, data TEXT NOT NULL,
  model TEXT NOT NULL, texture BLOB NOT NULL, specular BLOB NOT NULL, gloss BLOB NOT NULL,
  picture BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS product_edits(
  product_id TEXT NOT NULL, at INTEGER NOT NULL, user_id TEXT NOT NULL, body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS variation_images(
  group_id TEXT NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL, bytes BLOB NOT NULL,
  PRIMARY KEY(group_id, name, kind));
CREATE TABLE IF NOT EXISTS download_pictures(name TEXT PRIMARY KEY, bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS screenshots(
  sub_area_id TEXT NOT NULL, side TEXT NOT NULL, bytes BLOB NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY(sub_area_id, side));
CREATE INDEX IF NOT EXISTS product_edits_product ON product_edits(product_id, at);
)SQL";

// Gives the row accessor something lasting to refer to when a column is NULL.
const std::string kEmpty;

}  // namespace

// NULL and empty text look the same to the caller here; test the column itself where the
// difference matters. An index past the last column throws. For a column with a value, the
// reference lives only as long as the row.
const std::string& SqlRow::Text(size_t i) const {
    const auto& c = columns.at(i);
    return c ? *c : kEmpty;
}

// One SQLite handle with its prepared statements, keyed by their SQL text. It does no locking of
// its own, so one thread at a time may use it.
struct StoreConnection {
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements;

    ~StoreConnection() {
        // Statements must go first: sqlite3_close_v2 keeps a handle with open statements alive
        // until the last one is finalized.
        for (auto& [sql, st] : statements) sqlite3_finalize(st);
        if (db) sqlite3_close_v2(db);
    }
    // Runs one or more statements without parameters and discards any rows. The message is
    // allocated by SQLite and must be released with sqlite3_free, which accepts null.
    bool Exec(const char* sql, std::string* error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            if (error) *error = message ? message : "sqlite error";
            sqlite3_free(message);
            return false;
        }
        return true;
    }
    // The returned statement belongs to the cache, so callers reset it but never finalize it.
    // Entries stay until the connection closes, so pass values as parameters: SQL text with values
    // pasted in would add a new entry for each value.
    sqlite3_stmt* Prepare(std::string_view sql, std::string* error) {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            // SQLite refuses to bind to a statement that is still mid-run, and values not rebound
            // would carry over from the previous use.
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        // The length is passed because a string_view need not end in a zero byte. Only the first
        // statement in the text is compiled.
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db);
            sqlite3_finalize(st);
            return nullptr;
        }
        statements.emplace(std::string(sql), st);
        return st;
    }
};

namespace {

std::unique_ptr<StoreConnection> Connect(const std::string& path, bool write, std::string* error) {
    auto c = std::make_unique<StoreConnection>();
    // NOMUTEX turns off SQLite's own locking per connection; this relies on each connection being
    // lent to one session at a time.
    const int flags = (write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    // SQLite usually sets the handle even when opening fails, so it can supply the message, and
    // the destructor of c then closes it.
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open database " + path + ": " + (c->db ? sqlite3_errmsg(c->db) : "out of memory");
        return nullptr;
    }
    // Waits up to 10 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(c->db, 10000);
    // synchronous=FULL makes each committed answer durable before it is sent.
    const char* pragmas = write ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                                : "PRAGMA query_only=ON;";
    if (!c->Exec(pragmas, error)) return nullptr;
    return c;
}

}  // namespace

Store::Store() = default;
Store::~Store() { Close(); }

bool Store::IsOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return writer_ != nullptr;
}

// Closes any earlier database first, so a failed call leaves the store closed. The writer connects
// before the readers because it may have to create the file and the tables, which a read-only
// connection cannot do. `created` is set only on success.
bool Store::Open(const std::string& path, bool* created, std::string* error, int readers) {
    Close();
    auto writer = Connect(path, true, error);
    if (!writer) return false;
    if (!writer->Exec("SELECT count(*) FROM sqlite_master;", error) || !writer->Exec(kSchema, error)) return false;
    // A file whose seeding never finished counts as new: the seed runs in one transaction and
    // writes the "seeded" mark last.
    bool isNew = true;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(writer->db, "SELECT value FROM meta WHERE key='seeded'", -1, &st, nullptr);
        isNew = !(st && sqlite3_step(st) == SQLITE_ROW);
        sqlite3_finalize(st);
    }
    std::vector<std::unique_ptr<StoreConnection>> pool;
    // At least one reader is opened: a request for 0 or -3 still gives 1, since with none every
    // read session would wait until the store closes.
    for (int i = 0; i < std::max(1, readers); ++i) {
        auto reader = Connect(path, false, error);
        if (!reader) return false;
        pool.push_back(std::move(reader));
    }
    // Members change only from here on, once every connection has opened, so other threads never
    // see a half-filled pool.
    std::lock_guard<std::mutex> guard(mutex_);
    writer_ = std::move(writer);
    readers_ = std::move(pool);
    freeReaders_.clear();
    for (auto& r : readers_) freeReaders_.push_back(r.get());
    if (created) *created = isNew;
    return true;
}

void Store::Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks until every session has returned its connection. A thread that calls this, or Open,
    // while holding a session of its own waits forever.
    changed_.wait(lock, [&] { return inUse_ == 0; });
    freeReaders_.clear();
    readers_.clear();  // readers first: the writer's close then checkpoints the WAL into the file
    writer_.reset();
}

// Returns null when the store is closed, also if that happens during the wait. Each successful
// call needs one Release with the same `write` value.
StoreConnection* Store::Acquire(bool write) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!writer_) return nullptr;
    if (write) {
        changed_.wait(lock, [&] { return !writerBusy_ || !writer_; });
        if (!writer_) return nullptr;
        writerBusy_ = true;
        ++inUse_;
        return writer_.get();
    }
    changed_.wait(lock, [&] { return !freeReaders_.empty() || !writer_; });
    if (!writer_) return nullptr;
    StoreConnection* c = freeReaders_.back();
    freeReaders_.pop_back();
    ++inUse_;
    return c;
}

void Store::Release(StoreConnection* connection, bool write) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (write) {
            writerBusy_ = false;
        } else {
            freeReaders_.push_back(connection);
        }
        --inUse_;
    }
    // Writers, readers and Close wait on the same condition variable for different things, so
    // waking just one could pick a thread that still cannot go on.
    changed_.notify_all();
}

StoreSession::StoreSession(Store& store, bool write) : store_(store), write_(write) {
    connection_ = store_.Acquire(write);
    if (!connection_) {
        ok_ = false;
        error_ = "database closed";
        return;
    }
    // IMMEDIATE takes the write lock at the start, so a lock conflict shows up here and not
    // halfway through the work. Read sessions open no transaction: two queries in one may see
    // different committed states.
    if (write_ && !connection_->Exec("BEGIN IMMEDIATE", &error_)) ok_ = false;
}

// Also rolls back after a failed BEGIN or COMMIT; an error from that is ignored, as there may be
// no transaction left to undo.
StoreSession::~StoreSession() {
    if (!connection_) return;
    if (write_ && !committed_) {
        std::string ignored;
        connection_->Exec("ROLLBACK", &ignored);
    }
    store_.Release(connection_, write_);
}

// For a read session, or when called again, this only reports whether everything has succeeded so
// far. A write session with an earlier error is not committed, so its changes are dropped as a
// whole.
bool StoreSession::Commit() {
    if (!write_ || committed_) return ok_;
    if (!ok_) return false;
    if (!connection_->Exec("COMMIT", &error_)) {
        ok_ = false;
        return false;
    }
    committed_ = true;
    return true;
}

// An empty result can mean no match or a failure; only the session's error state tells them apart.
// After a failure, later calls return at once without touching the database.
std::vector<SqlRow> StoreSession::Query(std::string_view sql, std::initializer_list<SqlParam> params) {
    std::vector<SqlRow> rows;
    if (!ok_) return rows;
    sqlite3_stmt* st = connection_->Prepare(sql, &error_);
    if (!st) {
        ok_ = false;
        Platform::Log::Error("[devserver.Store] prepare failed: " + error_);
        return rows;
    }
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const SqlParam& p : params) {
        if (std::holds_alternative<std::nullptr_t>(p)) {
            sqlite3_bind_null(st, index);
        } else if (auto* i = std::get_if<int64_t>(&p)) {
            sqlite3_bind_int64(st, index, *i);
        } else if (auto* s = std::get_if<std::string_view>(&p)) {
            // TRANSIENT makes SQLite copy the bytes, as the cached statement outlives the caller's
            // data.
            sqlite3_bind_text64(st, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (auto* b = std::get_if<Blob>(&p)) {
            sqlite3_bind_blob64(st, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
        }
        ++index;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SqlRow row;
        int n = sqlite3_column_count(st);
        row.columns.reserve(n);
        row.integers.reserve(n);
        for (int c = 0; c < n; ++c) {
            // Read the type before fetching text, because that fetch may convert the value. An
            // integer 42 is stored both as the text "42" and as the number 42; other types get 0
            // as their number.
            int type = sqlite3_column_type(st, c);
            if (type == SQLITE_NULL) {
                row.columns.emplace_back(std::nullopt);
                row.integers.push_back(0);
                continue;
            }
            const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(st, c)
                                                   : static_cast<const void*>(sqlite3_column_text(st, c));
            // The size must be asked after the fetch above, so that it counts the converted bytes.
            int size = sqlite3_column_bytes(st, c);
            row.columns.emplace_back(std::string(static_cast<const char*>(data), data ? size : 0));
            row.integers.push_back(type == SQLITE_INTEGER ? sqlite3_column_int64(st, c) : 0);
        }
        rows.push_back(std::move(row));
    }
    // Rows read before the error are still returned, so a partial result is possible.
    if (rc != SQLITE_DONE) {
        ok_ = false;
        error_ = sqlite3_errmsg(connection_->db);
        Platform::Log::Error("[devserver.Store] statement failed: " + error_);
    }
    // Ends the statement's read; left open, it could keep an old snapshot alive and hold back WAL
    // checkpoints.
    sqlite3_reset(st);
    return rows;
}

// Reads the full result and keeps the first row, so add LIMIT 1 to queries that may match many.
std::optional<SqlRow> StoreSession::QueryOne(std::string_view sql, std::initializer_list<SqlParam> params) {
    auto rows = Query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// The count is that of the latest INSERT, UPDATE or DELETE on this connection, so it means nothing
// after other kinds of statement. 0 can also mean failure.
int StoreSession::Execute(std::string_view sql, std::initializer_list<SqlParam> params) {
    Query(sql, params);
    return ok_ ? sqlite3_changes(connection_->db) : 0;
}

}  // namespace Devserver
