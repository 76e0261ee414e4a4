// Record kinds of the older flat label format whose reader makes its objects
// itself (arranged text: one object per part of the record).
#pragma once

#include "document/objects/obj_seams.h"

class CFile;
class CObList;

// Reads the record from the file's position just after its record header and
// adds what it makes to the list.
using LegacyRecordFactory = void (*)(CFile* file, UINT version, const LegacyLayoutRecord* layout,
                                     IObjDocument* document, CObList* list);
// The arranged-text kind belongs to the text subsystem, which installs its
// factory when it registers its classes; without one such records are skipped.
void SetLegacyArtFactory(LegacyRecordFactory factory);
LegacyRecordFactory GetLegacyArtFactory();
