#pragma once
// A throw-away PostgreSQL server for the tests that need a database: a cluster made by initdb in
// a fresh directory and started by pg_ctl, listening on a Unix socket in that directory only (no
// TCP port, so parallel tests never meet). As root, the server runs as the "postgres" user (or
// "nobody"), since PostgreSQL refuses to run as root. Stopped and removed at the end.
#include <string>
#include <vector>

namespace veldrix {

class PgCluster {
 public:
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // Empty when the server runs; else why not (no PostgreSQL server programs, initdb failed, ...).
  const std::string& Problem() const { return problem_; }
  bool Running() const { return running_; }

  // A libpq connection string for database dbname on this server, as the user "veldrix".
  std::string Conninfo(const std::string& dbname = "postgres") const;
  // Creates a database (through psql-free means: the server's own "createdb"); false on failure.
  bool CreateDatabase(const std::string& name);

  // Stops the server (fast shutdown: connections are cut) and starts it again on the same data.
  bool Stop();
  bool Start();

  const std::string& Dir() const { return dir_; }

 private:
  // Runs a server program as the server's user; its output goes to the cluster's log.
  bool Run(const std::string& program, const std::vector<std::string>& args);

  std::string bin_;  // folder of initdb, pg_ctl, createdb
  std::string dir_;  // the cluster's folder: data/, the socket, log
  std::string problem_;
  bool running_ = false;
  unsigned uid_ = 0, gid_ = 0;
  bool switchUser_ = false;
};

}  // namespace veldrix
