// The rules the new-project window and the project explorer share, without widgets or engine.
#include "ProjectHeadLogic.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using L = TProjectHeadLogic;

// A company: net wage 20, overhead 20 % and 10, VAT 19 / 7 / 0.
L::TCompanyValues DefaultCompany() {
  L::TCompanyValues c;
  c.MittelLohn = 20;
  // Each cell gets its own value, so a read with swapped indexes shows up: type 1, level 2 holds
  // 1.12, while type 2, level 1 holds 1.21.
  for (int t = 0; t < 5; ++t)
    for (int l = 0; l < 3; ++l) c.Fakt[t][l] = 1.0 + t * 0.1 + l * 0.01;
  c.MwStS[0] = 19;
  c.MwStS[1] = 7;
  c.MwStS[2] = 0;
  c.MwStS[3] = 16;
  c.MwStS[4] = 5;
  c.Zeilenabstand = 10;
  c.NK_P_Direkt = 20;
  c.NK_DM_Allgem = 10;
  return c;
}

// Linear search that returns the first entry with this name. A missing field gives an invalid
// QVariant, which reads as 0 or as empty text, so an expectation of a non-zero number or a
// non-empty text also proves that the field is there.
QVariant ValueOf(const L::TFieldValues& v, const QString& name) {
  for (const auto& [field, value] : v)
    if (field == name) return value;
  return {};
}

TEST(ProjectHeadLogic, DefaultsComeFromTheCompany) {
  const auto v = L::HeadDefaults(DefaultCompany());
  for (int l = 1; l <= 3; ++l) {
    // The three levels start from the same wage, MittelLohn, and with a multiplier of 1.
    EXPECT_EQ(ValueOf(v, QStringLiteral("ANGEBLOHN%1").arg(l)).toDouble(), 20.0);
    EXPECT_EQ(ValueOf(v, QStringLiteral("MULTIPL5%1").arg(l)).toString(), "1");
  }
  // The second digit is the level: factor "Material" (2) of level 3.
  EXPECT_DOUBLE_EQ(ValueOf(v, "FAKTOR23").toDouble(), 1.12);
  // The defaults take MwSt from MwStS[0] and MwSt7 from MwStS[1]. The customer codes tested in
  // VatByCustomerCode pair the rates differently.
  EXPECT_EQ(ValueOf(v, "MwSt").toDouble(), 19.0);
  EXPECT_EQ(ValueOf(v, "MwSt7").toDouble(), 7.0);
  EXPECT_EQ(ValueOf(v, "AufEbene").toString(), "1");
  EXPECT_EQ(ValueOf(v, "TRechNr").toString(), "1");
  EXPECT_EQ(ValueOf(v, "VOB_Rechn").toString(), "True");
  EXPECT_EQ(ValueOf(v, "EURO_JN").toString(), "True");
  EXPECT_EQ(ValueOf(v, "W_DBType").toString(), "1");
  EXPECT_EQ(ValueOf(v, "W_Agb").toString(), "1");
  EXPECT_EQ(ValueOf(v, "PosAbstand").toInt(), 10);
  EXPECT_EQ(ValueOf(v, "GemKosten").toDouble(), 20.0);
  EXPECT_EQ(ValueOf(v, "GemKostenDM").toDouble(), 10.0);
  // The percentage is applied to the wage first and the fixed amount is added after it: 20 * 1.20
  // + 10 = 34. With a wage of 0 the fixed amount of 10 still remains.
  EXPECT_DOUBLE_EQ(L::GrossWage(20, 100, 10), 50.0);
  EXPECT_DOUBLE_EQ(L::GrossWage(20, 20, 10), 34.0);
  EXPECT_DOUBLE_EQ(L::GrossWage(0, 20, 10), 10.0);
}

TEST(ProjectHeadLogic, PaymentCodeOfTheCustomer) {
  // The inputs are the customer's payment code and due days, both as text; the rest is the
  // expected result. any is expected to be true as soon as one of the three numbers is not zero.
  struct Case {
    const char* zahlung;
    const char* faellig;
    double proz;
    int tage, faelligTage;
    bool any;
  };
  // The code is read as two digits of percent followed by two digits of days, so "0314" gives 3 %
  // and 14 days. Each half stands alone: "03xy" keeps its 3 and "ab14" its 14, with 0 for the
  // unreadable half. A single "2" is too short for a percentage and gives 0. Empty due days count
  // as 0.
  const Case cases[] = {
      {"0314", "30", 3, 14, 30, true},  {"0314", "", 3, 14, 0, true},
      {"0000", "0", 0, 0, 0, false},    {"", "", 0, 0, 0, false},
      {"2", "", 0, 0, 0, false},        {"02", "", 2, 0, 0, true},
      {"03xy", "", 3, 0, 0, true},      {"ab14", "14", 0, 14, 14, true},
  };
  for (const Case& c : cases) {
    const auto p = L::PaymentFromCustomer(c.zahlung, c.faellig);
    EXPECT_EQ(p.SkontoProz, c.proz) << c.zahlung;
    EXPECT_EQ(p.SkontoTage, c.tage) << c.zahlung;
    EXPECT_EQ(p.FaelligTage, c.faelligTage) << c.zahlung;
    EXPECT_EQ(p.Any(), c.any) << c.zahlung;
  }
}

TEST(ProjectHeadLogic, VatByCustomerCode) {
  auto company = DefaultCompany();
  company.MwStS[2] = 3.5;  // tells rate 3 from the zero of "no second rate"
  struct Case {
    const char* code;
    double mwst, mwst7;
  };
  // An empty code behaves like "1" and takes two rates, MwStS[0] = 19 and MwStS[2] = 3.5. Codes
  // "2", "4" and "5" take one rate each, from MwStS[1], [3] and [4], and leave the second at 0.
  // The remaining codes here give no VAT at all.
  const Case cases[] = {{"", 19, 3.5}, {"1", 19, 3.5}, {"2", 7, 0}, {"4", 16, 0},
                        {"5", 5, 0},   {"7", 0, 0},    {"0", 0, 0}, {"x", 0, 0}};
  for (const Case& c : cases) {
    const auto vat = L::VatForCustomer(c.code, company);
    EXPECT_EQ(vat.MwSt, c.mwst) << c.code;
    EXPECT_EQ(vat.MwSt7, c.mwst7) << c.code;
  }
}

TEST(ProjectHeadLogic, SurchargeCellsAndPositionStep) {
  // The stored flag is the reverse of the tick: a ticked cell is written as "False" and read back
  // as ticked. An empty field counts as not ticked, the same as "True".
  EXPECT_TRUE(L::SurchargeCellTicked("False"));
  EXPECT_FALSE(L::SurchargeCellTicked("True"));
  EXPECT_FALSE(L::SurchargeCellTicked(""));
  EXPECT_EQ(L::SurchargeFieldValue(true), "False");
  EXPECT_EQ(L::SurchargeFieldValue(false), "True");

  // Both ends, 1 and 50, are allowed, and blanks around the number are ignored. Text that is blank
  // or not a number is refused just like a value out of range.
  for (const char* ok : {"1", "10", "50", " 7 "}) EXPECT_TRUE(L::PositionStepValid(ok)) << ok;
  for (const char* bad : {"0", "51", "", "  ", "-1", "x"}) EXPECT_FALSE(L::PositionStepValid(bad)) << bad;
  EXPECT_EQ(L::PositionStepMessage(), "Schrittabstand der Positionen muss zwischen 1 und 50 liegen!");
}

TEST(ProjectHeadLogic, RequiredFieldsFollowTheNameLine) {
  // The last value, Anschrift12, chooses which name line is required. With 2 it is Name2, so the
  // empty Name1 does no harm; with 1 the same record fails until Name1 is filled.
  L::TRequired f{"P-1", "12345 Ort", "10002", "", "Meier", 2};
  EXPECT_TRUE(L::RequiredFilled(f));
  f.Anschrift12 = 1;
  EXPECT_FALSE(L::RequiredFilled(f));
  f.Name1 = "Herrn";
  EXPECT_TRUE(L::RequiredFilled(f));
  // Each round blanks one field in a fresh copy of a record that has just passed, so a refusal can
  // only come from that field. Three spaces count as empty.
  for (QString L::TRequired::*field : {&L::TRequired::ProjNr, &L::TRequired::Ort, &L::TRequired::Konto}) {
    L::TRequired g = f;
    g.*field = "   ";
    EXPECT_FALSE(L::RequiredFilled(g));
  }
  EXPECT_EQ(L::RequiredFieldsMessage(2),
            "Es sind nicht alle benötigten Angaben vorhanden.\r\nErforderlich sind die Felder "
            "\"Projektnummer\", \"Kunden-Nr.\", \"Name2\" und \"PLZ/Ort\".");
  EXPECT_TRUE(L::RequiredFieldsMessage(1).contains("\"Name1\""));
}

TEST(ProjectHeadLogic, WeiterChecksInOrder) {
  // Anschrift12 is 2 here, so clearing Name2 is enough to make the record incomplete although
  // Name1 stays filled.
  const L::TRequired filled{"P-1", "12345 Ort", "10002", "Herrn", "Meier", 2};
  struct Case {
    const char* step;
    bool nameMissing, wartung, fault, panel;
    int kind;
    const char* number;
    const char* message;  // start of the message, "" none
  };
  // The rows fix the order of the checks: position step, then required fields, then document
  // number. A number of only blanks counts as missing. Kind 3 asks for an invoice number even
  // while the number panel is hidden, whereas kind 0 without the panel passes.
  const Case cases[] = {
      {"0", false, false, false, false, 0, "", "Schrittabstand"},
      {"51", true, false, false, false, 0, "", "Schrittabstand"},  // the step comes first
      {"10", true, false, false, false, 0, "", "Es sind nicht alle"},
      {"10", false, false, false, false, 0, "", ""},
      {"10", false, false, false, true, 1, " ", "Sie müssen eine Nummer vergeben!"},
      {"10", false, false, false, true, 1, "26/0001", ""},
      {"10", false, true, false, true, 4, "", "Sie müssen eine Rechnungsnummer vergeben!"},
      {"10", false, true, true, true, 4, "", ""},  // fault service: the number may stay empty
      {"10", false, false, false, false, 3, "", "Rechnungsnummer vergeben!"},
  };
  for (const Case& c : cases) {
    L::TWeiterInput in;
    in.PosAbstand = c.step;
    // The record is set anew in each round, so a name cleared for one row does not carry over to
    // the next.
    in.Required = filled;
    if (c.nameMissing) in.Required.Name2.clear();
    in.WartungMode = c.wartung;
    in.FromFaultService = c.fault;
    in.NumberPanelShown = c.panel;
    in.DocKind = c.kind;
    in.DocNumber = c.number;
    const QString m = L::WeiterProblem(in);
    // An empty expectation needs its own branch, because startsWith with an empty text is true for
    // any message and would prove nothing.
    if (*c.message)
      EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.message))) << c.step << " " << m.toStdString();
    else
      EXPECT_TRUE(m.isEmpty()) << c.step << " " << m.toStdString();
  }
}

TEST(ProjectHeadLogic, KindLettersNumbersAndMessages) {
  // The position in this list is the document kind. Kinds 3 and 4 differ only in case, "R" and
  // "r", so these letters must not be compared without regard to case. The flag in the second
  // argument turns kind 4 into "w".
  const char* letters[] = {"K", "A", "U", "R", "r", "G"};
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(L::KennZForKind(k, false), letters[k]) << k;
  EXPECT_EQ(L::KennZForKind(4, true), "w");
  EXPECT_EQ(L::NumberFieldForKind(0), "");
  EXPECT_EQ(L::NumberFieldForKind(1), "AngebotsNr");
  EXPECT_EQ(L::NumberFieldForKind(4), "RechnNr");
  EXPECT_EQ(L::NumberFieldForKind(5), "GutschrNr");
  EXPECT_EQ(L::ProjectTakenMessage("P-100"),
            "Ein Projekt mit der Nr. \"P-100\" existiert bereits.\r\nBitte vergeben Sie eine andere "
            "Projektnummer.");
  EXPECT_EQ(L::DocumentTakenMessage(1, "26/0001"),
            "Ein Angebot mit der Nr. \"26/0001\" existiert bereits.\rBitte vergeben Sie eine andere "
            "Nummer.");
  EXPECT_TRUE(L::DocumentTakenMessage(4, "1").startsWith("Ein Rechnung mit"));
}

TEST(ProjectHeadLogic, CustomerNumberRangeIsNumeric) {
  // As text "9000" would lie between "10000" and "70000".
  for (const char* ok : {"10000", "10005", "69999", " 42000 "}) EXPECT_TRUE(L::CustomerNumberStorable(ok)) << ok;
  // 9999 and 70000 lie just outside the two ends, which themselves are allowed. "1000x" is refused
  // as a whole, not read as 1000.
  for (const char* bad : {"9000", "9999", "70000", "100000", "", "1000x"})
    EXPECT_FALSE(L::CustomerNumberStorable(bad)) << bad;
}

TEST(ProjectHeadLogic, FreeCustomerNumber) {
  std::set<qint64> customers;
  for (qint64 n = 10000; n <= 10004; ++n) customers.insert(n);
  // Together the two loops fill the whole range except 10005, the one gap the search can find.
  for (qint64 n = 10006; n <= 69999; ++n) customers.insert(n);
  // The set is captured by reference, so the 10005 inserted further down closes the gap for the
  // later calls.
  auto taken = [&](qint64 n) { return customers.count(n) > 0; };

  // The top is taken: the gap from the bottom, the caption following each try.
  std::vector<qint64> tried;
  EXPECT_EQ(L::FreeCustomerNumber(69999, 10000, 69999, taken, [&](qint64 n) { tried.push_back(n); }), "10005");
  // The callback also sees the number that is finally accepted: 10000 to 10005 makes six tries.
  EXPECT_EQ(tried.size(), 6u);
  EXPECT_EQ(tried.back(), 10005);

  customers.insert(10005);
  EXPECT_EQ(L::FreeCustomerNumber(69999, 10000, 69999, taken), "-1");

  // Below the top: the highest + 1; no customer at all: the bottom of the range.
  EXPECT_EQ(L::FreeCustomerNumber(10010, 10000, 69999, taken), "10011");
  // The set does hold 10000, and 10011 as well, yet both are returned: below the top the answer
  // comes from the first argument, not from taken. A highest number below the range, such as 500,
  // gives "-1".
  EXPECT_EQ(L::FreeCustomerNumber(std::nullopt, 10000, 69999, taken), "10000");
  EXPECT_EQ(L::FreeCustomerNumber(500, 10000, 69999, taken), "-1");
}

TEST(ProjectHeadLogic, NextPaymentTermsRow) {
  // The arguments are the read status, the wanted project, and the project and number of the row
  // that was found. Statuses 9 and 4 mean there is no row, so numbering starts at 1.
  EXPECT_EQ(L::NextTermNumber(9, "P-1", "", 0), 1);           // no row at all
  EXPECT_EQ(L::NextTermNumber(4, "P-1", "", 0), 1);
  // The row's project is compared without its trailing blanks; otherwise this row would pass for
  // another project's and the answer would be 1 instead of 3.
  EXPECT_EQ(L::NextTermNumber(0, "P-1", "P-1      ", 2), 3);  // rows 0, 1, 2
  EXPECT_EQ(L::NextTermNumber(0, "P-1", "P-1", 0), 1);
  EXPECT_EQ(L::NextTermNumber(0, "P-2", "P-1", 5), 1);        // another project's row is none
  // Other statuses give no number at all, so a failed read is not mistaken for a project without
  // rows.
  EXPECT_EQ(L::NextTermNumber(2, "P-1", "P-1", 0), std::nullopt);
  EXPECT_EQ(L::NextTermNumber(84, "P-1", "P-1", 0), std::nullopt);
}

TEST(ProjectHeadLogic, ExplorerLines) {
  EXPECT_EQ(L::PartPaymentLine(1, "A", "01.02.2026", "26/0007", 1234.5),
            "1.Abschlrechn.: 01.02.2026 26/0007 1234,50 EUR");
  EXPECT_EQ(L::PartPaymentLine(2, "T", "02.03.2026", "26/0008", 1000),
            "2.Teilrechn.: 02.03.2026 26/0008 1000,00 EUR");
  // The closing invoice "S" drops the running number that "A" and "T" put in front. Amounts get a
  // decimal comma and two places, and an unknown letter gives an empty line.
  EXPECT_EQ(L::PartPaymentLine(3, "S", "03.04.2026", "26/0009", 0.5),
            "Schlussrechnung: 03.04.2026 26/0009 0,50 EUR");
  EXPECT_EQ(L::PartPaymentLine(4, "X", "", "", 0), "");

  EXPECT_EQ(L::DocumentNodeText(true, "Brief.rtf", "Brief", QDate(2026, 5, 4), "Angebot"),
            "Dokument: \"Brief.rtf\" Brief 04.05.2026 Angebot");
  // The false flag puts "!!!" in front. An invalid date becomes empty text, but the separators
  // stay, hence the two blanks at the end.
  EXPECT_EQ(L::DocumentNodeText(false, "Plan.pdf", "Plan", QDate(), ""), "!!! Dokument: \"Plan.pdf\" Plan  ");
  // The start lies 14 days after the given date, here across the turn of the year.
  EXPECT_EQ(L::BuildingStartFor(QDate(2026, 12, 20)), QDate(2027, 1, 3));
}

}  // namespace
