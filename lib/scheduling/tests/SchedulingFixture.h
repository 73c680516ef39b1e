/*
 * Gives each test its own open data module, FDM, on tables below the root that AppCoreFixture
 * provides. SetUp makes that root the working directory, sets BTRVI::DataDir and then opens the
 * tables by number, so a derived SetUp has to call it before using either. AddSource, SetSource
 * and DeleteSources write straight to the fault order or plan entry table of FDM and leave that
 * table's cursor where their work ended.
 */
#pragma once
// A data root with the scheduling library's data module open on the six files of the
// planning, and writers for fault orders and plan entries as maintenance management keeps them.
#include "AppCoreFixture.h"
#include "DMGlobal.h"
#include "DateTimeUtil.h"

#include <memory>

class SchedulingFixture : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    libcommon::TDataModule1 defaults;
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    FDM = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
    FDM->OpenTableByNumber(5, FDM->PER);
    FDM->OpenTableByNumber(3, FDM->DEB);
    FDM->OpenTableByNumber(76, FDM->WSTo);
    FDM->OpenTableByNumber(81, FDM->WST);
    FDM->OpenTableByNumber(80, FDM->WPL);
    FDM->OpenTableByNumber(84, FDM->WPN);
  }
  void TearDown() override {
    // The module goes before the base class tears down, so that its tables are no longer open by
    // then.
    FDM.reset();
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }

  // Meant for designated initializers, which must follow the order of the fields. An invalid date
  // or time is not written to the record.
  struct TSource {
    int Counter;
    int Status = 1;
    QDate Termin{};
    QTime Zeit{};
    double Vorgabe = -1;  // -1: null
    const char* Monteur = "1001";
    const char* Name = "Keller";
    int ProjNr = 1;
    const char* Kunde = "10001";
    const char* Anmerkung = "";
  };
  // A fault order (Kind 'S') or a plan entry ('P').
  void AddSource(QChar kind, const TSource& s) {
    btrv::TBTRVTable& t = kind == QLatin1Char('S') ? FDM->WST : FDM->WPL;
    t.Append();
    // The two tables spell the counter field differently and have different names for the status;
    // the other fields are named alike.
    t.FieldByName(kind == QLatin1Char('S') ? QStringLiteral("SatzZaehler") : QStringLiteral("Satzzaehler"))
        .SetAsInteger(s.Counter);
    t.FieldByName(kind == QLatin1Char('S') ? QStringLiteral("Status") : QStringLiteral("WartStatus"))
        .SetAsInteger(s.Status);
    if (s.Termin.isValid()) t.FieldByName(QStringLiteral("Termin")).SetValue(s.Termin);
    if (s.Zeit.isValid()) t.FieldByName(QStringLiteral("vereinbarteZeit")).SetValue(s.Zeit);
    // Zero is a value and is written; only a negative number leaves the field out.
    if (s.Vorgabe >= 0) t.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(s.Vorgabe);
    t.FieldByName(QStringLiteral("MonteurNr")).SetAsString(QString::fromUtf8(s.Monteur));
    t.FieldByName(QStringLiteral("MonteurName")).SetAsString(QString::fromUtf8(s.Name));
    t.FieldByName(QStringLiteral("ProjNr")).SetAsInteger(s.ProjNr);
    t.FieldByName(QStringLiteral("StOrtNr")).SetAsString(QStringLiteral("001"));
    t.FieldByName(QStringLiteral("Kunde")).SetAsString(QString::fromUtf8(s.Kunde));
    t.FieldByName(QStringLiteral("Anmerkung")).SetAsString(QString::fromUtf8(s.Anmerkung));
    t.Post();
  }
  // Changes one field of a source.
  void SetSource(QChar kind, int counter, const QString& field, const QVariant& value) {
    btrv::TBTRVTable& t = kind == QLatin1Char('S') ? FDM->WST : FDM->WPL;
    t.SetIndexName(QStringLiteral("8"));
    // A counter that is not found ends only this helper; the calling test records the failure and
    // continues.
    ASSERT_TRUE(t.GetEqual({counter}));
    t.Edit();
    // An invalid QVariant sets the field to null.
    if (value.isValid())
      t.FieldByName(field).SetValue(value);
    else
      t.FieldByName(field).Clear();
    t.Post();
  }
  void DeleteSources(QChar kind) {
    btrv::TBTRVTable& t = kind == QLatin1Char('S') ? FDM->WST : FDM->WPL;
    // Relies on the cursor standing on a remaining record after each delete.
    t.First();
    while (!t.IsEmpty()) t.Delete();
  }
  // Day number plus the fraction of the day: 6:00 is 360 / 1440 = 0.25.
  static double At(const QDate& d, int h, int m) { return DateTimeUtil::FromQDate(d) + (h * 60 + m) / 1440.0; }

  QString FOldDir;
  // A pointer, so that a test can close all tables and open a new module midway.
  std::unique_ptr<libcommon::TDM_Global> FDM;
};
