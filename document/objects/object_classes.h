// The serial classes of the object model by name. A class that is only ever
// created from an archive would be left out by the linker unless something
// refers to it; this table refers to all of them, so that every class a label
// file may name can be read.
#pragma once

// Registers the object model's serial classes; repeated calls are harmless.
void RegisterObjectClasses();
