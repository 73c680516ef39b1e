#pragma once
// The maintenance files as the maintenance windows open them: a table of the table layer
// designed from the program's own layout of the file number (the dictionary compiled into the
// program, not the data root's) and opened through the Btrieve data module by that number, so
// that every window reaches the same file of the current company.
//
// Numbers: 75-81, 83 (the device documents, which the data-file catalogue does not list) and
// 85, the files the data module places in the company directory Pfad6. The fault-order work
// file 82 is not among the module's files; the conversion opens it through the catalogue. The device data (79) keep
// their 1470 bytes in the variable part, which the table layer does not design: such a table
// sees the 24-byte fixed part only, and the device-data block is read and written through the
// record-access control. A missing file is created from the full layout (with its variable
// part), never from the fixed part alone.
//
// The table's lock flags are left as the caller set them (the grids read without locks; an
// edit view locks with bias 200). Errors raise the table layer's exception, or
// std::runtime_error with a German text for a number without a layout.

#include <QString>

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

// The layout name of a maintenance file number ("WN_PROJ" for 75, "WN_DZU" for 83); empty
// when the program knows none.
QString WartTableDefinition(unsigned number);

void OpenWartTable(btrv::TDM_Btrieve& module, unsigned number, btrv::TBTRVTable& table);
