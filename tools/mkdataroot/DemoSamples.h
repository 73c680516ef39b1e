#pragma once
// The demo's sample records, one writer per subsystem (one .cpp each). They run once, when a
// company file is made anew, so that a new user sees every window with a few records; the
// program itself never writes them.

#include <QString>
#include <QStringList>

#include <cstdint>

#include <memory>

class TDocumentTexts;
class TVAccess;

namespace demo {

// Each writes its records into the data directory of company `company`; false with a German
// reason when a write failed.
bool WriteAddressSamples(const QString& dataDir, int company, QString* why);
bool WriteMaterialSamples(const QString& dataDir, int company, QString* why);
bool WriteServiceSamples(const QString& dataDir, int company, QString* why);
bool WriteMasterToolSamples(const QString& dataDir, int company, QString* why);
bool WriteDocumentSamples(const QString& dataDir, int company, QString* why);
bool WriteDocumentTextSamples(const QString& dataDir, int company, QString* why);
// After the document samples: lines on the sample offer's first position.
bool WriteMeasurementSamples(const QString& dataDir, int company, QString* why);
// After the measurement samples: the bill of materials of the sample offer's first position,
// and the offer priced.
bool WriteCalculationSamples(const QString& dataDir, int company, QString* why);
// After the calculation samples: a wage, a fixed-price and a percentage position on the offer.
bool WritePositionSamples(const QString& dataDir, int company, QString* why);
bool WriteProjectSamples(const QString& dataDir, int company, QString* why);
// After the project samples: payment terms, tender, linked documents and address of order 1003.
bool WriteProjectRegisterSamples(const QString& dataDir, int company, QString* why);
// After them: the document register's other entries with their files.
bool WriteDocumentRegisterSamples(const QString& dataDir, int company, QString* why);
bool WriteFormulaSamples(const QString& dataDir, int company, QString* why);
// A supplier assigned to the sample offer's first position.
bool WritePositionSupplierSamples(const QString& dataDir, int company, QString* why);
// After the position samples: a pre-text, a title with 5 % surcharge, an alternative title, a
// picture (written into the root, the picture folder of a new company file) and a closing text.
bool WriteDocumentBandSamples(const QString& root, const QString& dataDir, int company, QString* why);
// After the project samples: material statistics on, and a payment on order 1003's first part invoice.
bool WritePaymentSamples(const QString& dataDir, int company, QString* why);
// Document printing: KZADD.INI in the root with the report-title template of section [PDF].
bool WriteDocPrintSamples(const QString& root, QString* why);
// After the project samples: project 1002's final invoice (part 3) with every element the band
// engine prints, and the part-payment entries of its parts 1 and 2.
bool WriteDocPrintProjectSamples(const QString& root, const QString& dataDir, int company, QString* why);
// Document printing's assignments: bill-of-material lines and a take-off with part markers for
// two positions of project 1002 (after the band engine's demo; nothing without it).
bool WriteDocPrintBomSamples(const QString& dataDir, int company, QString* why);
// After the band engine's demo: the payments on project 1002's parts 1 and 2 and the project's
// payment terms, for the settlement and the payment-term texts of its final invoice.
bool WriteDocEndSamples(const QString& dataDir, int company, QString* why);

// After the maintenance samples: technicians 1001 and 1002, plan entries and fault orders of
// today and tomorrow for the scheduling window.
bool WriteSchedulingSamples(const QString& dataDir, int company, QString* why);

// Three open items of customer 10001 (one part paid, one dunned at level 2) for the open-items window.
bool WriteOpenItemSamples(const QString& dataDir, int company, QString* why);

// After the address samples: the phone list of the caller lookup in the root.
bool WritePhoneListSamples(const QString& root, const QString& dataDir, int company, QString* why);
// Project 1900 "REORG-BEISPIEL" (a chain end pointing at itself, a text line of no position)
// and a material without number, for the reorganisation.
bool WriteReorgSamples(const QString& dataDir, int company, QString* why);

// A sample file of the data directory opened through its layout, created first when missing
// (codePage 0 keeps the layout's, pageSize 0 the engine's); null with a German reason.
std::unique_ptr<TVAccess> OpenSampleFile(const QString& dataDir, const char* table, const QString& file, QString* why,
                                         int codePage = 437, int pageSize = 0);
// Inserts the record; a record a second run finds already there counts as written.
bool InsertSample(TVAccess& a, const QString& what, QString* why);
// The calculation values every document head made in the program carries, in the head buffer:
// factors and multipliers 1 and the offer wage hourlyWage on all three levels. A position added
// to the document is priced from its costs with them (factors 0 would price it at 0,00).
void SetSampleHeadCalculation(TVAccess& head, const QString& hourlyWage);
// The formatted text and the lines of a text element of the project (pre-, closing or plain
// text) at its record position; false with the store's German reason.
bool WriteSampleText(TDocumentTexts& texts, const QString& project, int32_t position, const QStringList& lines,
                     QString* error);
// After the document band samples: the maintenance invoice R-1100 of project 1100, a document
// of several pages (pre-text, two lots of two titles, 40 positions, closing text).
bool WritePageEditorSamples(const QString& dataDir, int company, QString* why);
// The page editor's copy source: offer 1200 with a lot, an alternative and a supplement title and
// a service position with bill of materials and measurement lines.
bool WriteEditorSamples(const QString& dataDir, int company, QString* why);
// The pre-text templates of a new offer, "_Angebot-Vortext.RTF", and of a new direct invoice,
// "_Direktrechnung-Vortext.RTF", in the root's DATA/DOC/ (the text directory of a new company
// file); a template already there is kept.
bool WritePageEditorTemplates(const QString& root, QString* why);
// After the address samples: maintenance project 1 "MUSTERMANN" (a site, a gas boiler, its
// yearly contract taken into the plan with its entry) and project 2 "WOHNBAU" (two sites, a
// device each, three contracts due next month).
bool WriteMaintenanceSamples(const QString& dataDir, int company, QString* why);
// After the maintenance samples: the device mask "KESSEL.MSK" and the measurement mask
// "ABGAS.MES" in the root's SYSTEM/FORM/, devices 1.001.001 (both masks) and 2.001.001
// ("KESSEL") naming them, and their sheets.
bool WriteDeviceSamples(const QString& root, const QString& dataDir, int company, QString* why);
// After the maintenance samples: three fault orders for the fault-service planning (10001 on
// 1.001.001.001 today, 10003 without project tomorrow, 10002 on project 2 site 002 to be captured).
bool WriteFaultServiceSamples(const QString& dataDir, int company, QString* why);
// The fault-order file rewritten with the same orders in the previous 357-byte layout, so that
// the next start shows the conversion "Datenprüfung" (option --old-fault-orders).
bool WriteOldFaultOrderSamples(const QString& dataDir, int company, QString* why);
// After the maintenance samples: contract 1.001.001.002 "Abgasmessung" due at the month's end,
// for the due list.
bool WriteMaintenanceListSamples(const QString& dataDir, int company, QString* why);
// After the scheduling samples: the visit of contract 1.001.001.003 today in "Termin" and the
// notification letter "Benachrichtigung.RTF", for the notification letters.
bool WriteMaintenanceLetterSamples(const QString& root, const QString& dataDir, int company, QString* why);
// The maintenance report letter of project 1's contract, named in the contract.
bool WriteMaintenancePrintSamples(const QString& root, const QString& dataDir, int company, QString* why);
// After the maintenance printing's samples: two contracts billed by contract due the 15th of next
// month (1.001.001 monthly, 2.002.001 quarterly with "VERTRAG.RTF") for the contract billing.
bool WriteContractBillingSamples(const QString& root, const QString& dataDir, int company, QString* why);
// After the maintenance printing's samples: the notes of site 1.001 ("LINDEN.TXW", named in its
// Info) and of device 1.001.001, and the report document the contract 1.001.001.001 names.
bool WriteProjectTextSamples(const QString& root, const QString& dataDir, int company, QString* why);
// The notification letters of the planning windows' Word button (DATA/DOC/Benachrichtigung.*).
bool WriteWordLetterSamples(const QString& root, QString* why);
// After the maintenance samples: the gas boiler's documents, the root's template folder and the
// offers' pre-text template in it.
bool WriteDeviceLinkSamples(const QString& dataDir, int company, QString* why);
// The position import: the company's data-exchange folder "AUSTAUSCH\" in the root with a
// delimited file of five positions and the presets that read it.
bool WriteImportSamples(const QString& root, const QString& dataDir, int company, QString* why);
// After the project samples: the company's revenue accounts 8400/8401 and VAT-claim account 1776,
// and five journal entries of this year for the journal window (2100031 to 2100035).
bool WriteJournalWindowSamples(const QString& dataDir, int company, QString* why);
// After the scheduling samples: project 2's flat-rate contract 2.001.001.001 with its visit of
// the 1st of this month in "Berechnen", and the pre-text "Pauschalvortext.RTF" in DATA/DOC/.
bool WriteFlatRateSamples(const QString& root, const QString& dataDir, int company, QString* why);
// The position import's wholesaler, roofing XML and LTZ files in "AUSTAUSCH\".
bool WriteImportSourceSamples(const QString& root, QString* why);
// The data import's files and presets in "AUSTAUSCH\", its device mask in the forms folder.
bool WriteDataImportSamples(const QString& root, QString* why);
// What the conversion of older data finds: the old maintenance file QOLT/DATEN/HW/JVQSAV<n>.DAT
// (customers 10001 and 10002 with sites, installations, contracts, device and measurement
// data) and the old masks QOLT/FORM50/KESSEL.MSK and ABGAS.MES.
bool WriteConversionSamples(const QString& root, const QString& dataDir, int company, QString* why);

}  // namespace demo
