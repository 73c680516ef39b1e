#pragma once
// A temporary PostgreSQL server for one test program: initdb into a temporary folder, started
// on a Unix socket in that folder on first use, stopped and removed when the program ends.
// Tests of the server store skip when the server programs are not installed.

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace enginetest {

class TTestServer {
 public:
  // The libpq connection string, or empty when no server could be started (why: Reason()).
  static TTestServer& Get() {
    static TTestServer* server = new TTestServer;  // stopped by atexit, after every test
    return *server;
  }
  const std::string& Connection() const { return connection_; }
  const std::string& Reason() const { return reason_; }

 private:
  TTestServer() {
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
    const std::string start = as + bin + "/pg_ctl -D " + data + " -w -s -l " + dir_ + "/server.log -o \"-k " + dir_ +
                              " -p " + port + " -c listen_addresses='' -c fsync=off -c max_connections=200\" start >/dev/null 2>&1";
    if (std::system(init.c_str()) != 0 || std::system(start.c_str()) != 0) {
      reason_ = "the test server did not start (see " + dir_ + ")";
      return;
    }
    stop_ = as + bin + "/pg_ctl -D " + data + " -s -m immediate stop >/dev/null 2>&1";
    connection_ = "host=" + dir_ + " port=" + port + " user=postgres dbname=postgres";
    std::atexit([] { Get().Stop(); });
  }

  void Stop() {
    if (!stop_.empty()) (void)!std::system(stop_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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

  std::string dir_, connection_, reason_, stop_;
};

}  // namespace enginetest
