#pragma once
// The default company file: a company data file (page size 2048, no compression) holding the
// three company records, record 1 with the default parameters and records 2 and 3 with only
// their number. It is written through a record-access control with the fields set as texts,
// as the program does for a new empty company file, so the dictionary files must exist in
// the dictionary directory.

#include <QDate>
#include <QString>

class TVAccess;

namespace servalo::dictionary {

// "KZ_FIR_<company>.DAT" (new file naming; company 1..9).
QString CompanyFileName(int company);

// Sets the fields of the three default records on an open control of the company file (file
// numbers 0-2) and inserts them, keeping IndexNumber 0. Today gives the creation date. False
// with the engine status when an insert fails, or with status -1 when the layout lacks one
// of the default fields (nothing is inserted then).
bool InsertDefaultCompanyRecords(TVAccess& access, const QDate& today, int* status = nullptr);

// Creates the company file at Location (which must not exist) from the table definition
// FIR_Table of the dictionary in DdfPath and inserts the default records. False with a
// reason when the file cannot be created or a record cannot be written; a file half written
// is removed again.
bool WriteDefaultCompanyFile(const QString& ddfPath, const QString& location,
                             const QDate& today = QDate::currentDate(), QString* error = nullptr);

}  // namespace servalo::dictionary
