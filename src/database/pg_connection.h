#pragma once
// A connection to a PostgreSQL server through libpq, and the results of its statements as text.
// Statements take their values as parameters ($1, $2, ...), never spliced into the SQL text, so
// no value a user typed or a file held can change what a statement does.
//
// The connection string is libpq's ("host=db.local dbname=veldrix user=station1"). A password
// never comes from it: libpq takes it from ~/.pgpass or PGPASSWORD, and a string that names one
// is refused before anything is sent (job files are shared between stations and kept in
// folders others read).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace veldrix {

// What went wrong with the database, as one line a user can act on.
class DatabaseError : public std::runtime_error {
 public:
  // lost: the connection broke (the server stopped, the network went away), as opposed to a
  // statement the server refused.
  DatabaseError(const std::string& what, bool lost = false)
      : std::runtime_error(what), lost_(lost) {}
  bool Lost() const { return lost_; }

 private:
  bool lost_;
};

// The rows of one statement's result, every value as text (nullopt for SQL NULL).
struct PgRows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  size_t affected = 0;  // rows an INSERT, UPDATE or DELETE changed
  // The value of row r in the named column; "" for NULL.
  std::string Value(size_t r, const std::string& column) const;
};

// Checks a connection string without connecting: it must parse, and must not carry a password.
// Throws DatabaseError saying what is wrong.
void CheckConnectionString(const std::string& conninfo);
// The connection string as it may be shown or written to a log: libpq's own keys, values quoted
// where needed, never a password (CheckConnectionString refuses one anyway).
std::string ShownConnectionString(const std::string& conninfo);

class PgConnection {
 public:
  // Connects; throws DatabaseError ("cannot reach the database ...", "the database refused the
  // login ...") with the server's own message.
  explicit PgConnection(const std::string& conninfo);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with text parameters; throws DatabaseError with the server's message
  // (Lost() when the connection broke).
  PgRows Exec(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
  // Tries to connect again after a lost connection; false when the server is still away.
  bool Reconnect();
  bool Connected() const;

  // A transaction: BEGIN at construction, ROLLBACK at destruction unless Commit() ran.
  class Transaction {
   public:
    explicit Transaction(PgConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    PgConnection& connection_;
    bool done_ = false;
  };

 private:
  [[noreturn]] void Fail(const std::string& what, pg_result* result);

  pg_conn* conn_ = nullptr;
  std::string shown_;  // the connection string as shown in messages
};

}  // namespace veldrix
