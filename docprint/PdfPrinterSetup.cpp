/*
 * Hands TPdfPrinter three callbacks for the target folder, clean file names and messages; the
 * folder comes back empty while no user data directory is set.
 */
#include "PdfPrinterSetup.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TPdfPrinter.h"
#include "ZRFunctions.h"

void RegisterPdfPrinter() {
  TPdfPrinter::TEnvironment env;
  env.Folder = [] { return BTRVI::UserDataDir.isEmpty() ? QString() : BTRVI::UserDataDir + QStringLiteral("PDF/"); };
  env.CleanName = [](const QString& title) {
    QString name = title;
    ZRFunctions::CleanFileName(name);
    return name;
  };
  env.Report = [](const QString& text) { Messages::ShowInformation(text); };
  TPdfPrinter::SetEnvironment(std::move(env));
}
