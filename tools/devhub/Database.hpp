// The hub's data: an SQLite database in memory, fresh on every start. Statements are
// constant text with bound parameters; outside input is never part of the SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace devhub {

class Database {
public:
    class Statement {
    public:
        Statement(sqlite3* db, std::string_view sql);
        Statement(Statement&& other) noexcept;
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        // Parameters are numbered from 1, as in SQLite.
        Statement& bind(int index, std::string_view text);
        Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
        Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
        Statement& bind(int index, const std::optional<std::string>& text);
        Statement& bind(int index, std::int64_t number);
        Statement& bindNull(int index);

        // Advances to the next row; false when there is none or the statement failed.
        bool step();
        // Runs a statement that returns no rows; false if it failed.
        bool run();

        bool isNull(int column) const;
        std::optional<std::string> text(int column) const;
        std::int64_t integer(int column) const;

    private:
        sqlite3* m_db = nullptr;
        sqlite3_stmt* m_statement = nullptr;
    };

    Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs fixed SQL text (the schema); false if it failed.
    bool exec(const char* sql);
    Statement prepare(std::string_view sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

private:
    sqlite3* m_db = nullptr;
};

} // namespace devhub
