#pragma once
// A temporary PostgreSQL server for the tests: initdb into a temporary folder, started on a
// Unix socket in that folder. Under CTest one server serves the whole run: the fixture program
// (engine_testserver start/stop) writes its connection string to SERVALO_TEST_SERVER_FILE,
// and every test program that finds a reachable server there uses it. A test program run on
// its own starts a server on first use and stops it when it ends. Tests of the server store
// skip when the server programs are not installed.

#include <glob.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace enginetest {

class TTestServer {
 public:
  // The libpq connection string, or empty when no server could be started (why: Reason()).
  static TTestServer& Get() {
    static TTestServer* server = [] {
      auto* s = new TTestServer;
      if (!s->Shared()) {
        s->Start();
        if (!s->stop_.empty()) std::atexit([] { Get().Stop(); });
      }
      return s;
    }();
    return *server;
  }
  // A server of the caller's own, stopped and removed when the object goes: for tests that
  // restart or stop it, which the shared one of the run must not see. Connection() is empty
  // when none could be started.
  static std::unique_ptr<TTestServer> Private() {
    std::unique_ptr<TTestServer> s(new TTestServer);
    s->owned_ = true;
    s->Start();
    return s;
  }
  ~TTestServer() {
    if (owned_) Stop();
  }
  // Restarts the server, its clients' connections ending as the mode ("fast", "immediate")
  // ends them; true when it answers again.
  bool Restart(const std::string& mode) const {
    return !ctl_.empty() && std::system((ctl_ + " -w -s -m " + mode + " -l " + dir_ + "/server.log " + options_ +
                                         " restart >/dev/null 2>&1").c_str()) == 0;
  }
  bool StopServer(const std::string& mode) const {
    return !ctl_.empty() && std::system((ctl_ + " -w -s -m " + mode + " stop >/dev/null 2>&1").c_str()) == 0;
  }
  bool StartServer() const {
    return !ctl_.empty() && std::system((ctl_ + " -w -s -l " + dir_ + "/server.log " + options_ + " start >/dev/null 2>&1").c_str()) == 0;
  }

  const std::string& Connection() const { return connection_; }
  const std::string& Reason() const { return reason_; }

  // A new, empty database on the server (an older one of the name is dropped) and its
  // connection string; empty when there is no server or it failed. Tests that name their
  // files relative to a data root take one each, so that they can run side by side.
  std::string FreshDatabase(const std::string& name) const {
    if (connection_.empty()) return {};
    PGconn* pg = PQconnectdb(connection_.c_str());
    bool ok = PQstatus(pg) == CONNECTION_OK;
    const std::string statements[] = {"SET client_min_messages=warning",
                                      "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", "CREATE DATABASE " + name};
    for (const std::string& sql : statements) {
      if (!ok) break;
      PGresult* r = PQexec(pg, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    PQfinish(pg);
    if (!ok) return {};
    std::string c = connection_;
    const size_t at = c.rfind(" dbname=");
    return (at == std::string::npos ? c : c.substr(0, at)) + " dbname=" + name;
  }

  // The fixture program's two halves: a server whose connection string (or, when none could
  // be started, the reason as "-" line) lands in file; and its end.
  static int StartShared(const std::string& file) {
    TTestServer s;
    s.Start();
    std::ofstream out(file, std::ios::trunc);
    out << (s.connection_.empty() ? "-" : s.connection_) << "\n" << s.reason_ << "\n" << s.stop_ << "\n" << s.dir_ << "\n";
    out.close();
    if (!out) return 1;
    if (!s.connection_.empty()) std::printf("test server: %s\n", s.connection_.c_str());
    else std::printf("no test server: %s\n", s.reason_.c_str());
    return 0;
  }
  static int StopShared(const std::string& file) {
    TTestServer s;
    std::ifstream in(file);
    std::string connection;
    if (!std::getline(in, connection) || !std::getline(in, s.reason_) || !std::getline(in, s.stop_) ||
        !std::getline(in, s.dir_))
      return 0;
    in.close();
    s.Stop();
    std::filesystem::remove(file);
    return 0;
  }

 private:
  TTestServer() = default;

  // True when the shared server of the test run is there (or told why there is none).
  bool Shared() {
#ifdef SERVALO_TEST_SERVER_FILE
    std::ifstream in(SERVALO_TEST_SERVER_FILE);
    std::string connection, reason;
    if (!std::getline(in, connection)) return false;
    std::getline(in, reason);
    if (connection == "-") {
      reason_ = reason;
      return true;
    }
    if (PQping(connection.c_str()) != PQPING_OK) return false;  // left over from an earlier run
    connection_ = connection;
    return true;
#else
    return false;
#endif
  }

  void Start() {
    const std::string bin = FindBin();
    if (bin.empty()) {
      reason_ = "PostgreSQL server programs (initdb, pg_ctl) not found: the server store is not tested";
      return;
    }
    char tmpl[] = "/tmp/enginepgXXXXXX";
    if (!mkdtemp(tmpl)) {
      reason_ = "no temporary folder for the test server";
      return;
    }
    dir_ = tmpl;
    // The server refuses to run as root: it then runs as the postgres user.
    std::string as;
    if (geteuid() == 0) {
      as = "runuser -u postgres -- ";
      if (std::system(("chown postgres " + dir_).c_str()) != 0) as.clear();
    }
    const std::string data = dir_ + "/data";
    const std::string port = std::to_string(41000 + getpid() % 20000);
    const std::string init = as + bin + "/initdb -D " + data + " -A trust -U postgres -E UTF8 --no-sync >" + dir_ +
                             "/initdb.log 2>&1";
    options_ = "-o \"-k " + dir_ + " -p " + port + " -c listen_addresses='' -c fsync=off -c max_connections=300\"";
    const std::string start =
        as + bin + "/pg_ctl -D " + data + " -w -s -l " + dir_ + "/server.log " + options_ + " start >/dev/null 2>&1";
    if (std::system(init.c_str()) != 0 || std::system(start.c_str()) != 0) {
      reason_ = "the test server did not start (see " + dir_ + ")";
      return;
    }
    stop_ = as + bin + "/pg_ctl -D " + data + " -s -m immediate stop >/dev/null 2>&1";
    ctl_ = as + bin + "/pg_ctl -D " + data;
    connection_ = "host=" + dir_ + " port=" + port + " user=postgres dbname=postgres";
  }

  void Stop() {
    if (!stop_.empty()) (void)!std::system(stop_.c_str());
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  static std::string FindBin() {
    glob_t g{};
    std::string found;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
      found = g.gl_pathv[g.gl_pathc - 1];
      found = found.substr(0, found.size() - 7);
    }
    globfree(&g);
    if (found.empty() && std::system("command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1") == 0) {
      FILE* p = popen("dirname \"$(command -v initdb)\"", "r");
      char buf[4096] = {};
      if (p && fgets(buf, sizeof buf, p)) found = buf;
      if (p) pclose(p);
      while (!found.empty() && (found.back() == '\n')) found.pop_back();
    }
    return found;
  }

  std::string dir_, connection_, reason_, stop_, ctl_, options_;
  bool owned_ = false;
};

}  // namespace enginetest
