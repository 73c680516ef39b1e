#pragma once
// The data dictionary of a data directory: the dictionary tables FILE.DDF (tables),
// FIELD.DDF (fields and index names), INDEX.DDF (key segments) and FIELDEXT.DDF (extended
// field types) as table objects, and the reading of one table's record layout from them.

#include "BTRVFields.h"
#include "BTRVIndex.h"

#include <QString>

#include <memory>

namespace btrv {

class TBTRVTable;

// Layout of the dictionary files: the oldest form has no Xf$Reserved in FILE.DDF.
enum TDDFVersion { dvSSQLv301, dvPSQLv7, dvPSQLv2000 };
enum TDDFPaths { dpRelative, dpAbsolute, dpUNC };

namespace DDFMgr {

// Kinds of dictionary tables.
enum : int { dkFile = 0, dkField = 1, dkIndex = 2, dkFieldExt = 3 };

// Creates the table when there is none, clears it and defines the fields and keys of the
// dictionary table of that kind; TableName becomes directory + "FILE.DDF", "FIELD.DDF",
// "INDEX.DDF" or "FIELDEXT.DDF". An unknown kind raises.
void CreateDictionaryTable(int kind, std::unique_ptr<TBTRVTable>& table, const QString& directory,
                           TDDFVersion version);

// Fills table's BTRVFields and IndexDefs from the open dictionary tables (fieldExtTable may
// be none or closed) and returns the physical file name of the table. A table missing from
// FILE.DDF raises the general exception.
QString ReadTableStructure(TBTRVTable& table, TBTRVTable& fileTable, TBTRVTable& fieldTable,
                           TBTRVTable* fieldExtTable, TBTRVTable& indexTable);

// The data type of the field table's current record; the extended table's type of the pair
// (fileId, fieldId) takes the place of Xe$DataType when it has one.
TBTRVDataType MapDataType(TBTRVTable& fieldTable, TBTRVTable* fieldExtTable, int fileId, int fieldId);
// The mapping itself, by dictionary type, size and field flags; an unknown type raises
// EBTRVException naming the field.
TBTRVDataType MapDataType(int ddfType, int size, int flags, const QString& fieldName);

// The low 16 bits of Xi$Flags as a segment's flags.
TBTIIndexFlags SegmentFlags(int value);

// Xf$Loc as a file name: kept when it contains ":" or begins with "\\", otherwise put
// behind the database directory; EBTRVException for a relative location that leaves the
// database directory (a ".." too many, a rooted path).
QString LocationFileName(const QString& location, const QString& databaseDirectory);

// Makes the table's current key the one with that number (keys keep their designed names
// after opening, so they are chosen by number).
void SelectKey(TBTRVTable& table, int number);

}  // namespace DDFMgr
}  // namespace btrv
