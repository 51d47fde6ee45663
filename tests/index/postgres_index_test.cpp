// The index on a PostgreSQL server: which names choose it, what a server
// that cannot be used says, a newer schema left alone, and several first
// opens of one empty database at once.
#include "index/postgres_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "index/signature_index.h"
#include "index_fixture.h"

namespace {

struct NameCase {
  const char* name;
  bool server;
};

class IndexName : public ::testing::TestWithParam<NameCase> {};

TEST_P(IndexName, ChoosesTheServerOnlyForAConnectionString) {
  EXPECT_EQ(IsServerIndexName(GetParam().name), GetParam().server) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, IndexName,
    ::testing::Values(NameCase{"postgresql://folim@nas/photos", true},
                      NameCase{"postgres://nas:5433/photos?sslmode=require", true},
                      NameCase{"host=nas dbname=photos", true}, NameCase{"dbname=photos", true},
                      NameCase{"user=folim host=/run/postgresql", true},
                      NameCase{"port=5433\tdbname=photos", true},
                      NameCase{"/home/me/.cache/folim/index.sqlite", false},
                      NameCase{"index.sqlite", false}, NameCase{"default", false},
                      NameCase{"", false}, NameCase{"my host=x.sqlite", false},
                      NameCase{"/data/dbname=x", false}, NameCase{"user=me", false},
                      NameCase{"postgresql.sqlite", false}));

TEST(ConnectionForDisplay, LeavesThePasswordOut) {
  EXPECT_EQ(ConnectionForDisplay("host=nas dbname=photos"), "host=nas dbname=photos");
  const std::string keyword = ConnectionForDisplay("host=nas dbname=photos password=s3cret");
  EXPECT_EQ(keyword.find("s3cret"), std::string::npos) << keyword;
  EXPECT_NE(keyword.find("dbname=photos"), std::string::npos) << keyword;
  const std::string uri = ConnectionForDisplay("postgresql://me:s3cret@nas/photos");
  EXPECT_EQ(uri.find("s3cret"), std::string::npos) << uri;
  EXPECT_NE(uri.find("host=nas"), std::string::npos) << uri;
  EXPECT_EQ(ConnectionForDisplay("postgresql://me@nas/photos"), "postgresql://me@nas/photos");
}

class PostgresIndexTest : public IndexFixture {
 protected:
  PostgresIndexTest() { useKind(IndexKind::Postgres); }

  std::string openError(const std::string& name) {
    SignatureIndex index;
    std::string notice, error;
    EXPECT_FALSE(index.Open(name, notice, error)) << name;
    EXPECT_EQ(notice, "");
    return error;
  }
};

TEST_F(PostgresIndexTest, ANewerSchemaIsLeftAlone) {
  {
    SignatureIndex index;
    open(index);
    ASSERT_TRUE(index.Put("/p/a.jpg", "k", stampOf(1, 2), 8, nullptr));
  }
  std::string reason;
  testing_support::PostgresServer* server = testing_support::PostgresServer::Get(reason);
  std::string error;
  ASSERT_TRUE(server->run(databaseName(), "UPDATE folim.version SET version = 99", error)) << error;
  error = openError(indexFile());
  EXPECT_NE(error.find("made by a newer version of Folim (schema 99)"), std::string::npos) << error;
  // Nothing was changed: with the version put back, the row is there.
  ASSERT_TRUE(server->run(databaseName(), "UPDATE folim.version SET version = 1", error)) << error;
  SignatureIndex index;
  open(index);
  IndexRow row;
  EXPECT_TRUE(index.Find("/p/a.jpg", "k", row));
  EXPECT_EQ(row.status, 8);
}

TEST_F(PostgresIndexTest, AnotherProgramsSchemaOfTheSameNameIsLeftAlone) {
  std::string reason, error;
  testing_support::PostgresServer* server = testing_support::PostgresServer::Get(reason);
  ASSERT_TRUE(
      server->run(databaseName(), "CREATE SCHEMA folim; CREATE TABLE folim.entries (x int)", error))
      << error;
  error = openError(indexFile());
  EXPECT_NE(error.find("not a Folim index"), std::string::npos) << error;
  EXPECT_TRUE(server->run(databaseName(), "SELECT x FROM folim.entries", error)) << error;
}

TEST_F(PostgresIndexTest, AServerThatDoesNotAnswerIsNamedInTheError) {
  const std::string error = openError("host=" + store.path() + " dbname=photos");
  EXPECT_NE(error.find(store.path()), std::string::npos) << error;
  EXPECT_NE(error.find("failed"), std::string::npos) << error;
}

TEST_F(PostgresIndexTest, RefusedCredentialsAreTold) {
  std::string reason, error;
  testing_support::PostgresServer* server = testing_support::PostgresServer::Get(reason);
  ASSERT_TRUE(server->run("postgres",
                          "DO $$BEGIN CREATE ROLE keeper LOGIN PASSWORD 'right';"
                          " EXCEPTION WHEN duplicate_object THEN NULL; END$$",
                          error))
      << error;
  error = openError(server->connection(databaseName(), "keeper", "wrong"));
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("wrong"), std::string::npos) << error;
  // The right password opens it (the role may make the schema: it owns
  // nothing, so the database's owner lets it).
  ASSERT_TRUE(
      server->run(databaseName(), "GRANT ALL ON DATABASE " + databaseName() + " TO keeper", error))
      << error;
  SignatureIndex index;
  std::string notice;
  EXPECT_TRUE(index.Open(server->connection(databaseName(), "keeper", "right"), notice, error))
      << error;
}

// Machines starting at once on an empty database make one schema between
// them; none fails on another's half-made tables.
TEST_F(PostgresIndexTest, ManyFirstOpensOnThreadsShareOneSchema) {
  constexpr int kOpeners = 6;
  std::atomic<int> waiting{kOpeners};
  std::vector<std::string> failures(kOpeners);
  auto opener = [&](int k) {
    --waiting;
    while (waiting.load() > 0) std::this_thread::yield();
    SignatureIndex index;
    std::string notice, error;
    if (!index.Open(indexFile(), notice, error))
      failures[k] = "open: " + error;
    else if (!index.Put("/p/" + std::to_string(k) + ".jpg", "k", stampOf(1, 1), 8, nullptr))
      failures[k] = "write: " + index.lastError();
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < kOpeners; ++k) threads.emplace_back(opener, k);
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kOpeners; ++k) EXPECT_EQ(failures[k], "");
  SignatureIndex index;
  open(index);
  std::vector<IndexRow> rows;
  ASSERT_TRUE(index.RowsUnder("/p", "k", rows));
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kOpeners));
}

// Two writers storing the same pictures in opposite orders: each batch is
// sent again when the server breaks it for a deadlock, and every picture
// ends as one row with the last signature written.
TEST_F(PostgresIndexTest, ThreadsWritingTheSameRowsInOppositeOrdersEndWithOneRowEach) {
  {
    SignatureIndex index;
    open(index);
  }
  const Signature s = signatureOf(1);
  auto writer = [&](bool backwards, std::string& failure) {
    SignatureIndex index;
    std::string notice, error;
    if (!index.Open(indexFile(), notice, error)) {
      failure = error;
      return;
    }
    for (int round = 0; round < 10; ++round) {
      bool ok = index.Begin();
      for (int i = 0; ok && i < 20; ++i) {
        const int n = backwards ? 19 - i : i;
        ok = index.Put("/p/" + std::to_string(n) + ".jpg", "k", stampOf(n, round), 0, &s);
      }
      if (!ok || !index.Commit()) {
        failure = index.lastError();
        return;
      }
    }
  };
  std::string failure1, failure2;
  std::thread t1(writer, false, std::ref(failure1));
  std::thread t2(writer, true, std::ref(failure2));
  t1.join();
  t2.join();
  EXPECT_EQ(failure1, "");
  EXPECT_EQ(failure2, "");
  SignatureIndex index;
  open(index);
  std::vector<IndexRow> rows;
  ASSERT_TRUE(index.RowsUnder("/p", "k", rows));
  ASSERT_EQ(rows.size(), 20u);
  for (const IndexRow& row : rows) {
    EXPECT_EQ(row.stamp.mtime, 9) << row.path;
    Signature back;
    EXPECT_TRUE(index.LoadSignature(row.id, back)) << row.path;
  }
}

}  // namespace

namespace {

// The server ends the connection between two batches (a restart, a network
// cut): the next batch connects again and is stored whole, and a refresh
// finds what was stored.
TEST_F(PostgresIndexTest, ABatchAfterADroppedConnectionConnectsAgain) {
  std::vector<std::string> files;
  for (unsigned i = 0; i < 4; ++i) files.push_back(writeRim(std::to_string(i) + ".rim", i));
  SignatureIndex index;
  open(index);
  const Signature s = signatureOf(7);
  ASSERT_TRUE(index.Put(files[0], "test", stampOf(1, 1), 0, &s));
  std::string reason, error;
  testing_support::PostgresServer* server = testing_support::PostgresServer::Get(reason);
  ASSERT_TRUE(server->run("postgres",
                          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                          " WHERE datname = '" +
                              databaseName() + "'",
                          error))
      << error;
  ASSERT_TRUE(index.Begin());
  ASSERT_TRUE(index.Put(files[1], "test", stampOf(1, 1), 0, &s));
  ASSERT_TRUE(index.Put(files[2], "test", stampOf(1, 1), 0, &s));
  EXPECT_TRUE(index.Commit()) << index.lastError();
  const RefreshCounts counts = refresh(index, files);
  EXPECT_EQ(counts.refreshed, 3u);
  EXPECT_EQ(counts.added, 1u);
  std::vector<IndexRow> rows;
  ASSERT_TRUE(index.RowsUnder(folder.path(), "test", rows));
  EXPECT_EQ(rows.size(), 4u);
}

}  // namespace
