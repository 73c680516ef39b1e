// engine_testserver start|stop <file>: the one database server of a test run (a CTest
// fixture); start writes the connection string to file, stop ends the server named there.
// engine_testserver database <name>: a fresh database on that server; prints its connection
// string, or exits with 77 when there is no server.

#include "TestServer.h"

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: engine_testserver start|stop <file> | database <name>\n");
    return 2;
  }
  if (std::strcmp(argv[1], "database") == 0) {
    const std::string c = enginetest::TTestServer::Get().FreshDatabase(argv[2]);
    if (c.empty()) {
      std::fprintf(stderr, "%s\n", enginetest::TTestServer::Get().Reason().c_str());
      return 77;
    }
    std::printf("%s\n", c.c_str());
    return 0;
  }
  if (std::strcmp(argv[1], "start") == 0) return enginetest::TTestServer::StartShared(argv[2]);
  if (std::strcmp(argv[1], "stop") == 0) return enginetest::TTestServer::StopShared(argv[2]);
  return 2;
}
