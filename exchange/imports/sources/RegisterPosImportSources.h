#pragma once
// Puts the wholesaler, roofing XML and LTZ imports into the position import window's buttons.
// Called once at start-up.
void RegisterPosImportSources();
