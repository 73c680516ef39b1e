#pragma once
// The demo's sample records, one writer per subsystem (one .cpp each). They run once, when a
// company file is made anew, so that a new user sees every window with a few records; the
// program itself never writes them.

#include <QString>

namespace demo {

// Each writes its records into the data directory of company `company`; false with a German
// reason when a write failed.
bool WriteAddressSamples(const QString& dataDir, int company, QString* why);
bool WriteMaterialSamples(const QString& dataDir, int company, QString* why);
bool WriteServiceSamples(const QString& dataDir, int company, QString* why);
bool WriteMasterToolSamples(const QString& dataDir, int company, QString* why);

}  // namespace demo
