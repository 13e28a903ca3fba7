// The production log in PostgreSQL, against a real server started for these tests: numbers
// given out once per series also by several processes at once, reserved rows left by a killed
// station, a server that goes away and comes back, and connection strings that must not carry a
// password.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/database_log.h"
#include "production/production_log.h"
#include "support/pg_cluster.h"

using namespace veldrix;

namespace {

// The tests address these columns by position: 2 is the serial, 3 the written bytes, 6 the result
// and 7 the program hash. Reordering the list breaks Row, Serials and the direct indexes.
const std::vector<std::string> kColumns = {"time", "run", "serial", "written", "processor",
                                           "eeprom", "result", "program_sha256"};

class DatabaseLogTest : public ::testing::Test {
 protected:
  // One server serves the whole suite, since each test only needs a database of its own on it.
  static void SetUpTestSuite() { cluster_ = new PgCluster(); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without a server these tests are
    // skipped instead of failing.
    if (!cluster_->Running()) GTEST_SKIP() << cluster_->Problem();
    // A database of its own per test, so that tests never see each other's series.
    static std::atomic<int> next{0};
    // The process ID keeps test processes apart and the counter keeps tests within one process
    // apart. A child forked later inherits the finished name and so opens the same database as its
    // parent.
    db_ = "t" + std::to_string(getpid()) + "_" + std::to_string(next++);
    ASSERT_TRUE(cluster_->CreateDatabase(db_));
  }
  std::string Conninfo() const { return cluster_->Conninfo(db_); }
  std::unique_ptr<DatabaseLog> Open(const std::string& series = "cards",
                                    std::vector<std::string> columns = kColumns) {
    return std::make_unique<DatabaseLog>(Conninfo(), series, std::move(columns));
  }
  // Must match kColumns in length and order. Serial, written and result stay empty here because
  // Reserve supplies them.
  static std::vector<std::string> Row(uint64_t run) {
    return {"", std::to_string(run), "", "", "PIC16F84", "24C02", "", "ab12"};
  }
  // Numbers run start, start + step, and so on; width is the size in bytes of the field that has
  // to hold them.
  static SerialSetting Setting(uint64_t start = 1, uint64_t step = 1, int width = 2) {
    SerialSetting s;
    s.start = start;
    s.step = step;
    s.width = width;
    return s;
  }
  // Reads the serial back from its text column; std::stoull throws on a row without a number,
  // which would fail the test.
  static std::vector<uint64_t> Serials(DatabaseLog& log) {
    std::vector<uint64_t> serials;
    for (const auto& row : log.Rows()) serials.push_back(std::stoull(row.values[2]));
    return serials;
  }

  static PgCluster* cluster_;
  std::string db_;
};

PgCluster* DatabaseLogTest::cluster_ = nullptr;

TEST_F(DatabaseLogTest, NumbersFollowTheSequenceAndRowsAreCompletedInPlace) {
  auto log = Open();
  EXPECT_EQ(log->BeginRun(), 1u);
  EXPECT_EQ(log->BeginRun(), 2u);
  // start 10, step 5, nothing below 21: 25, 30, 35.
  std::vector<DatabaseLog::Reservation> taken;
  // The third argument is the lowest number allowed. The empty fourth asks for a new number; a
  // serial there asks to repeat that one.
  for (int i = 0; i < 3; ++i) taken.push_back(log->Reserve(Row(2), Setting(10, 5), 21, {}));
  EXPECT_EQ(taken[0].serial, 25u);
  EXPECT_EQ(taken[1].serial, 30u);
  EXPECT_EQ(taken[2].serial, 35u);
  EXPECT_EQ(taken[0].values[3], "0019");  // 25 as a 2-byte binary field
  EXPECT_EQ(taken[0].values[6], kResultReserved);
  EXPECT_EQ(log->Reserved().size(), 3u);

  std::vector<std::string> done = taken[1].values;
  done[6] = kResultOk;
  log->Complete(taken[1].id, done);
  const auto rows = log->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].values, done);
  EXPECT_EQ(log->Reserved().size(), 2u);

  // A new connection (another station) goes on past every number taken, reserved ones too.
  auto other = Open();
  EXPECT_EQ(other->Reserve(Row(3), Setting(10, 5), 21, {}).serial, 40u);
  // Free numbers below are taken when the run allows them: the first free one from the start.
  EXPECT_EQ(other->Reserve(Row(3), Setting(10, 5), 0, {}).serial, 10u);
  EXPECT_EQ(other->Reserve(Row(3), Setting(10, 5), 0, {}).serial, 15u);
  EXPECT_EQ(other->Reserve(Row(3), Setting(10, 5), 0, {}).serial, 20u);
  // 25 to 40 are already taken by the two connections, so the search from 10 skips over them and
  // continues at 45.
  EXPECT_EQ(other->Reserve(Row(3), Setting(10, 5), 0, {}).serial, 45u);
}

TEST_F(DatabaseLogTest, SeriesCountSeparatelyAndANumberThatDoesNotFitTakesNothing) {
  auto cards = Open("cards");
  auto chips = Open("chips");
  EXPECT_EQ(cards->Reserve(Row(1), Setting(), 0, {}).serial, 1u);
  EXPECT_EQ(chips->Reserve(Row(1), Setting(), 0, {}).serial, 1u);
  // A 1-byte field holds 255 at most.
  const auto r = cards->Reserve(Row(1), Setting(256, 1, 1), 0, {});
  // The number that was too large is still returned in serial, but no row is stored for it, so
  // callers must check fits before using the reservation.
  EXPECT_FALSE(r.fits);
  EXPECT_EQ(r.serial, 256u);
  EXPECT_EQ(Serials(*cards), std::vector<uint64_t>{1});
}

TEST_F(DatabaseLogTest, AFailedNumberWrittenAgainReusesItsRowButAGoodOneIsRefused) {
  auto log = Open();
  auto first = log->Reserve(Row(1), Setting(), 0, {});
  std::vector<std::string> failed = first.values;
  failed[6] = "Write Error. Stop All Operation!";
  log->Complete(first.id, failed);
  // Passing the earlier serial repeats that number. The existing row is set back to reserved under
  // the same id, so the series still holds a single row.
  const auto again = log->Reserve(Row(1), Setting(), 0, first.serial);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.values[6], kResultReserved);
  std::vector<std::string> ok = again.values;
  ok[6] = kResultOk;
  log->Complete(again.id, ok);
  EXPECT_EQ(Serials(*log), std::vector<uint64_t>{1});
  // Now that the number's result is OK, a repeat is refused with an exception and not answered
  // with another number.
  EXPECT_THROW(log->Reserve(Row(1), Setting(), 0, first.serial), DatabaseError);
}

// Stations on several machines are several processes with connections of their own.
TEST_F(DatabaseLogTest, ProcessesTakingNumbersAtOnceNeverTakeOneTwice) {
  // The returned log is destroyed at the end of this statement, so no connection is open when fork
  // runs. Processes sharing one inherited PostgreSQL connection would corrupt its protocol stream.
  Open();  // the schema, made once before the stations start
  constexpr int kStations = 4;
  constexpr int kEach = 15;
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        // Each child opens its own connection after the fork. Exceptions are caught and turned
        // into an exit code, because one leaving the test body would let GoogleTest carry on
        // running inside the child.
        DatabaseLog log(Conninfo(), "cards", kColumns);
        for (int i = 0; i < kEach; ++i) {
          auto r = log.Reserve(Row(1), Setting(), 0, {});
          r.values[6] = kResultOk;
          log.Complete(r.id, r.values);
        }
      } catch (...) {
        code = 1;
      }
      // _exit ends the child without returning to GoogleTest. Otherwise the child would go on to
      // the remaining tests and to TearDownTestSuite, which deletes the server object the parent
      // still uses.
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto log = Open();
  std::vector<uint64_t> serials = Serials(*log);
  std::set<uint64_t> distinct(serials.begin(), serials.end());
  EXPECT_EQ(serials.size(), static_cast<size_t>(kStations * kEach));
  EXPECT_EQ(distinct.size(), serials.size());
  // With start 1 and step 1, 60 distinct numbers whose highest is 60 are exactly 1 to 60, so the
  // stations left no gap either.
  EXPECT_EQ(*distinct.rbegin(), static_cast<uint64_t>(kStations * kEach));
  EXPECT_TRUE(log->Reserved().empty());
}

TEST_F(DatabaseLogTest, AStationKilledMidDeviceLeavesAReservedRowWhoseNumberStaysTaken) {
  Open();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DatabaseLog log(Conninfo(), "cards", kColumns);
    log.Reserve(Row(1), Setting(), 0, {});
    // SIGKILL runs no destructor and no cleanup. The row can only be found afterwards if Reserve
    // had already committed it when it returned.
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Confirms that the child died from a signal and did not end in some other way first.
  ASSERT_TRUE(WIFSIGNALED(status));

  auto log = Open();
  const auto reserved = log->Reserved();
  ASSERT_EQ(reserved.size(), 1u);
  EXPECT_EQ(reserved[0].values[2], "1");
  EXPECT_EQ(log->Reserve(Row(2), Setting(), 0, {}).serial, 2u);
  log->MarkResult(reserved[0].id, "failed");
  EXPECT_EQ(log->Reserved().size(), 1u);  // the second one is still being written
  EXPECT_EQ(log->Rows()[0].values[6], "failed");
  // Marking number 1 as failed does not free it: an ordinary reservation moves on to 3, and only
  // an explicit repeat could use 1 again.
  EXPECT_EQ(log->Reserve(Row(2), Setting(), 0, {}).serial, 3u);
}

TEST_F(DatabaseLogTest, ALostServerStopsWithOneLineAndTheRowIsCompletedWhenItReturns) {
  auto log = Open();
  auto r = log->Reserve(Row(1), Setting(), 0, {});
  // This stops the server shared by the suite, so it has to be started again below for the tests
  // that follow.
  ASSERT_TRUE(cluster_->Stop());
  r.values[6] = kResultOk;
  try {
    log->Complete(r.id, r.values);
    ADD_FAILURE() << "no error with the server stopped";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.Lost());
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("database"), std::string::npos) << e.what();
  }
  EXPECT_THROW(log->Reserve(Row(1), Setting(), 0, {}), DatabaseError);
  ASSERT_TRUE(cluster_->Start());
  // The same connection object reconnects for the device it was finishing.
  log->Complete(r.id, r.values);
  auto again = Open();
  // Reading through a second connection shows that the completion reached the server and is not
  // just held in the first object.
  EXPECT_EQ(again->Rows()[0].values[6], kResultOk);
  // Number 2 comes next: the reservation attempted while the server was down used up nothing, and
  // number 1 survived the restart.
  EXPECT_EQ(again->Reserve(Row(1), Setting(), 0, {}).serial, 2u);
}

TEST_F(DatabaseLogTest, ConnectionFailuresSayWhatAndNeverShowAPassword) {
  struct Case {
    std::string conninfo;
    std::string says;
  };
  // The cases fail at different stages: a reachable server refused because of the password, a
  // socket directory that does not exist, and a string with an unclosed quote that cannot be
  // parsed.
  const Case cases[] = {
      {Conninfo() + " password=s3cret", "holds a password"},
      {"host=/nonexistent-veldrix-socket dbname=x user=y", "cannot reach the database"},
      {"dbname='unterminated", "cannot be read"},
  };
  for (const Case& c : cases) {
    try {
      DatabaseLog log(c.conninfo, "cards", kColumns);
      ADD_FAILURE() << c.conninfo;
    } catch (const DatabaseError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
    }
  }
  // The shown form has its own order, user, dbname, host, whatever the order of the input.
  EXPECT_EQ(ShownConnectionString("host=db.local dbname=veldrix user=station1"),
            "user=station1 dbname=veldrix host=db.local");
  EXPECT_EQ(ShownConnectionString("host=db user=a password=x").find("password"),
            std::string::npos);
}

TEST_F(DatabaseLogTest, SchemaIsVersionedAndGainsTheLogsNewColumns) {
  { auto log = Open("cards", {"time", "run", "serial", "written", "result"}); }
  // The first log, closed by now, created the series without processor, eeprom and program_sha256.
  // Opening it with the longer list has to add those columns before Reserve can fill them.
  auto wider = Open("cards", kColumns);
  auto r = wider->Reserve(Row(1), Setting(), 0, {});
  EXPECT_EQ(wider->Rows()[0].values[7], "ab12");
  // The reference belongs to wider, which must stay open while db is used.
  PgConnection& db = wider->Connection();
  EXPECT_EQ(db.Exec("SELECT version FROM veldrix_schema").rows.size(), 1u);
  EXPECT_EQ(db.Exec("SELECT version FROM veldrix_schema").Value(0, "version"),
            std::to_string(kDatabaseSchemaVersion));
  // A database made by a newer Veldrix is not written by this one.
  db.Exec("UPDATE veldrix_schema SET version = version + 1");
  try {
    Open();
    ADD_FAILURE() << "a newer schema was taken";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("newer Veldrix"), std::string::npos) << e.what();
  }
  (void)r;
}

}  // namespace
