#include "DemoSamples.h"

namespace demo {

bool WriteAddressSamples(const QString& dataDir, int company, QString* why) { return true; }

}  // namespace demo
