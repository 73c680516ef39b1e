#pragma once
// Maintenance printing's place in the program: the merge of the page editor's maintenance
// templates, the Word letters behind the planning windows' "A&usgabe Word", the Word merge of
// the device list for serial letters and, as each print window is built, its window kind and
// its hook. The program's start-up calls this once, after the maintenance windows have
// registered theirs.

class TWindowOpener;

void RegisterMaintenancePrint(TWindowOpener* opener);
