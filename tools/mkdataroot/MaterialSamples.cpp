#include "DemoSamples.h"

namespace demo {

bool WriteMaterialSamples(const QString& dataDir, int company, QString* why) { return true; }

}  // namespace demo
