// A stand-in for the scheduling library: records its calls in a text the test reads back.
#include <cstdint>
#include <cstring>
#include <string>

namespace {
std::string GCalls;
// The first byte holds the length and the text follows without a terminator: the bytes 2, 'A', 'B'
// give "AB".
std::string Short(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void CreateKalendorForm(void*, void*, const uint8_t* firma, const uint8_t* monteur,
                                                               const uint8_t* mandant, const uint8_t* empty, double,
                                                               const uint8_t* version) {
  GCalls += "create:" + Short(firma) + "," + Short(monteur) + "," + Short(mandant) + "," + Short(empty) + "," +
            Short(version) + ";";
}
__attribute__((visibility("default"))) void DestroyKalendorForm() { GCalls += "destroy;"; }
// The pointer leads into GCalls itself, so a later create or destroy can invalidate it; copy the
// text before making the next call.
__attribute__((visibility("default"))) const char* TestCalls() { return GCalls.c_str(); }
}
