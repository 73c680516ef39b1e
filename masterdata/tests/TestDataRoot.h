#pragma once
// A program root for the master-data tests: the data directory DATA\BASE\ with the dictionary of
// every table, the program-wide values reset and pointed at it.

#include <QDir>
#include <QString>

#include <string>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "TableDefinitions.h"

// `root` is an existing folder; empty on success, else why not.
inline std::string MakeTestDataRoot(const QString& root) {
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  if (!QDir().mkpath(root + QStringLiteral("/DATA/BASE"))) return "cannot make " + (root + "/DATA/BASE").toStdString();
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles((root + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &error))
    return error.empty() ? std::string("dictionary not written") : error;
  return {};
}
