// The serial classes of the text objects by name. A class only ever created from
// an archive would be left out by the linker unless something refers to it; this
// table refers to all of them, so that label files naming them can be read.
#pragma once

// Registers the text library's serial classes; repeated calls are harmless.
void RegisterTextClasses();
