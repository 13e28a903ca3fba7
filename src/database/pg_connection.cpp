/*
 * Turns libpq's C calls into strings, row vectors and DatabaseError exceptions. A connection
 * string is parsed and checked before a connection is opened, and a form without the password is
 * kept for messages. Statements, including a transaction's BEGIN, COMMIT and ROLLBACK, go through
 * Exec(), which copies the result out before libpq's memory is released. Failures there end in
 * Fail(), which tells a lost connection from a refused statement.
 */
#include "database/pg_connection.h"

#include <libpq-fe.h>

#include <memory>

namespace veldrix {

namespace {

// PGresult memory belongs to libpq and must go back through PQclear; the unique_ptr does that on a
// throw as well.
struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct OptionsFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

// libpq's messages end in a newline (and sometimes carry a second "DETAIL" line): one line.
std::string OneLine(const char* message) {
  std::string text = message ? message : "";
  // "ERROR: a\nDETAIL: b\n" becomes "ERROR: a DETAIL: b": the last newline turns into a blank,
  // which the loop below strips.
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Options Parse(const std::string& conninfo) {
  char* error = nullptr;
  Options options(PQconninfoParse(conninfo.c_str(), &error));
  if (!options) {
    // The text is copied before PQfreemem releases it. libpq leaves error null when it ran out of
    // memory, which gives the empty string handled below.
    const std::string why = OneLine(error);
    PQfreemem(error);
    throw DatabaseError("the database connection string cannot be read: " +
                        (why.empty() ? std::string("out of memory") : why));
  }
  return options;
}

// A value in a connection string: bare when it holds no blank, quote or backslash.
std::string Quoted(const std::string& value) {
  // An empty value is quoted too, as ''. Otherwise a value such as it's comes out as 'it\'s', the
  // escaping libpq reads back.
  if (!value.empty() && value.find_first_of(" '\\\t") == std::string::npos) return value;
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

// Names are compared exactly and the first match wins. A row number past the end throws
// std::out_of_range, not DatabaseError.
std::string PgRows::Value(size_t r, const std::string& column) const {
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == column) return rows.at(r).at(c).value_or("");
  }
  throw DatabaseError("the database result has no column " + column);
}

void CheckConnectionString(const std::string& conninfo) {
  const Options options = Parse(conninfo);
  // The array ends at an entry with a null keyword. PQconninfoParse sets val just for what the
  // string itself names, so a password from PGPASSWORD does not trip this check.
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (std::string(o->keyword) == "password" && o->val && *o->val) {
      throw DatabaseError(
          "the database connection string holds a password; put it in ~/.pgpass or PGPASSWORD "
          "instead, so that it is not stored with the job or shown");
    }
  }
}

std::string ShownConnectionString(const std::string& conninfo) {
  Options options;
  try {
    options = Parse(conninfo);
  } catch (const DatabaseError&) {
    // The raw string is not shown, since a password in it could not be located and left out.
    return "(unreadable connection string)";
  }
  std::string shown;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (!o->val || !*o->val || std::string(o->keyword) == "password") continue;
    if (!shown.empty()) shown += ' ';
    shown += std::string(o->keyword) + "=" + Quoted(o->val);
  }
  return shown;
}

PgConnection::PgConnection(const std::string& conninfo) {
  CheckConnectionString(conninfo);
  shown_ = ShownConnectionString(conninfo);
  conn_ = PQconnectdb(conninfo.c_str());
  if (!conn_) throw DatabaseError("cannot reach the database (" + shown_ + "): out of memory");
  // PQconnectdb returns an object even when connecting failed. It must be finished here, because
  // the destructor does not run for a constructor that throws; the message is copied first, as it
  // lives in that object.
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string why = OneLine(PQerrorMessage(conn_));
    // These words only choose the headline, e.g. a message that a role does not exist counts as a
    // refused login. The server's text follows either way.
    const bool login = why.find("authentication") != std::string::npos ||
                       why.find("password") != std::string::npos ||
                       why.find("role") != std::string::npos;
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError(std::string(login ? "the database refused the login" :
                                            "cannot reach the database") +
                        " (" + shown_ + "): " + why);
  }
  // Notices (e.g. "relation already exists, skipping") are for the server's log, not stderr.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
  if (conn_) PQfinish(conn_);
}

// Nothing is sent: this is the state libpq last saw, so a server that went away may go unnoticed
// until a statement fails.
bool PgConnection::Connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool PgConnection::Reconnect() {
  if (!conn_) return false;
  // PQreset opens a new session with the same parameters; a transaction open in the old one does
  // not carry over.
  PQreset(conn_);
  return PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::Fail(const std::string& what, PGresult* result) {
  const bool lost = PQstatus(conn_) != CONNECTION_OK;
  std::string why = OneLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  // A result may carry no message of its own; the connection's is used then.
  if (why.empty()) why = OneLine(PQerrorMessage(conn_));
  throw DatabaseError(
      lost ? "lost the connection to the database (" + shown_ + "): " + why : what + ": " + why,
      lost);
}

PgRows PgConnection::Exec(const std::string& sql,
                          const std::vector<std::optional<std::string>>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // The pointers refer to the strings in params, which outlive the call; a null pointer is sent as
  // SQL NULL.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  // With no parameter types given, the server infers them from the statement. The final 0 asks for
  // results as text.
  Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0));
  if (!result) Fail("the database statement failed", nullptr);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    Fail("the database refused a statement", result.get());
  }
  PgRows rows;
  const int nFields = PQnfields(result.get());
  for (int c = 0; c < nFields; ++c) rows.columns.emplace_back(PQfname(result.get(), c));
  const int nRows = PQntuples(result.get());
  rows.rows.reserve(static_cast<size_t>(nRows));
  for (int r = 0; r < nRows; ++r) {
    std::vector<std::optional<std::string>> row;
    row.reserve(static_cast<size_t>(nFields));
    for (int c = 0; c < nFields; ++c) {
      // PQgetvalue returns an empty string for NULL as well, so only this test keeps the two
      // apart.
      if (PQgetisnull(result.get(), r, c)) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                     static_cast<size_t>(PQgetlength(result.get(), r, c))));
      }
    }
    rows.rows.push_back(std::move(row));
  }
  const char* affected = PQcmdTuples(result.get());
  // The count is text, e.g. "3" after inserting three rows, and empty for statements such as
  // BEGIN, on which std::stoul would throw.
  if (affected && *affected) rows.affected = std::stoul(affected);
  return rows;
}

PgConnection::Transaction::Transaction(PgConnection& connection) : connection_(connection) {
  // If BEGIN throws, the object was never constructed, so no ROLLBACK follows.
  connection_.Exec("BEGIN");
}

PgConnection::Transaction::~Transaction() {
  if (done_ || !connection_.Connected()) return;
  try {
    connection_.Exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // The connection broke meanwhile: the server rolls the transaction back itself.
  }
}

void PgConnection::Transaction::Commit() {
  connection_.Exec("COMMIT");
  // Set only once COMMIT has succeeded: after a failed one the destructor still rolls back if the
  // connection is up.
  done_ = true;
}

}  // namespace veldrix
