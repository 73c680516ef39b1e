// engine_testserver start|stop <file>: the one database server of a test run (a CTest
// fixture); start writes the connection string to file, stop ends the server named there.

#include "TestServer.h"

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: engine_testserver start|stop <file>\n");
    return 2;
  }
  if (std::strcmp(argv[1], "start") == 0) return enginetest::TTestServer::StartShared(argv[2]);
  if (std::strcmp(argv[1], "stop") == 0) return enginetest::TTestServer::StopShared(argv[2]);
  return 2;
}
