#include "DemoSamples.h"

namespace demo {

bool WriteMasterToolSamples(const QString& dataDir, int company, QString* why) { return true; }

}  // namespace demo
