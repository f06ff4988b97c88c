/*
 * Wraps the SQLite C API for one in-memory connection. Database opens the connection and hands out
 * Statement objects. Each Statement owns its prepared handle and finalizes it when destroyed, and
 * a move transfers that ownership. A statement that failed to prepare holds null, and every bind,
 * step or run on it does nothing or returns false, so callers need to check only the final step or
 * run.
 */
#include "Database.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace devhub {

namespace {
    void report(sqlite3* db, const char* what)
    {
        // Failures here are faults of the hub itself (all input is bound), so they go to the
        // operator's terminal; the request then gets an error answer.
        std::fprintf(stderr, "veltan-devhub: sqlite %s: %s\n", what, sqlite3_errmsg(db));
    }
}

Database::Statement::Statement(sqlite3* db, std::string_view sql)
    : m_db(db)
{
    // Passing the size lets the SQL be a view without a terminator. A failed prepare is reported
    // and leaves a null handle.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        report(db, "prepare");
        m_statement = nullptr;
    }
}

Database::Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

Database::Statement::~Statement() { sqlite3_finalize(m_statement); }

Database::Statement& Database::Statement::bind(int index, std::string_view text)
{
    if (m_statement)
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Database::Statement& Database::Statement::bind(int index, const std::optional<std::string>& text)
{
    // An empty optional is bound as SQL NULL, not as an empty string.
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Database::Statement& Database::Statement::bind(int index, std::int64_t number)
{
    if (m_statement)
        sqlite3_bind_int64(m_statement, index, number);
    return *this;
}

Database::Statement& Database::Statement::bindNull(int index)
{
    if (m_statement)
        sqlite3_bind_null(m_statement, index);
    return *this;
}

bool Database::Statement::step()
{
    if (!m_statement)
        return false;
    int result = sqlite3_step(m_statement);
    // SQLITE_DONE means the rows are exhausted and is not reported. Any result other than a row or
    // done is reported.
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        report(m_db, "step");
    return false;
}

bool Database::Statement::run()
{
    if (!m_statement)
        return false;
    int result = sqlite3_step(m_statement);
    // A returned row also counts as success, and only the first step is executed.
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        report(m_db, "step");
        return false;
    }
    return true;
}

// The column readers need a current row, that is, a step that just returned true.
bool Database::Statement::isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

std::optional<std::string> Database::Statement::text(int column) const
{
    // The type is checked first so that NULL is told apart from an empty string.
    if (isNull(column))
        return std::nullopt;
    const auto* bytes = sqlite3_column_text(m_statement, column);
    // The length is read from sqlite3_column_bytes after sqlite3_column_text, so embedded zero
    // bytes are kept.
    return std::string(
        reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
}

std::int64_t Database::Statement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

Database::Database()
{
    // ":memory:" gives a private database that disappears when the connection closes. The hub
    // cannot run without it, so it aborts.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "veltan-devhub: cannot open an in-memory database\n");
        std::abort();
    }
}

Database::~Database() { sqlite3_close(m_db); }

bool Database::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "veltan-devhub: sqlite exec: %s\n", message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

Database::Statement Database::prepare(std::string_view sql) { return Statement(m_db, sql); }

// This counts only the most recent completed INSERT, UPDATE or DELETE on this connection, so read
// it right after that statement's run.
int Database::changes() const { return sqlite3_changes(m_db); }

} // namespace devhub
