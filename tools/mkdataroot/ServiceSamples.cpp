#include "DemoSamples.h"

namespace demo {

bool WriteServiceSamples(const QString& dataDir, int company, QString* why) { return true; }

}  // namespace demo
