#pragma once
// Which layout an invoice journal file (KZ_JOU_1.DAT) holds. The file is opened under two
// table definitions, the current one (file 37, JOU_TableNeu: packed integer dates and the long
// number key "3") and the earlier one (file 36, JOU_Table: "dd.mm.yy" text dates), and every
// reader and writer must use the view that matches what the file holds.
//
// A file is taken to be of the earlier layout when it has no key "3" (the earlier layout has
// three keys; an empty earlier file so never passes for a current one and gets records of the
// wrong layout), or when its first entry by the date key (key 2) has a print date whose year
// part (bits 16-31 of the four bytes at offset 167) is above 2300: there the earlier layout
// keeps the text of its date, whose characters make a year no current entry reaches.

class TVAccess;

// Journal: an open control on the journal file, through either view. Its buffer and key
// number are used; the key number is put back.
bool JournalHasOldLayout(TVAccess& journal);
