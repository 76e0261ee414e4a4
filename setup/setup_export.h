// The entry points of the installer support libraries. The installer's script loads
// the libraries by file name and finds every function by its name (there are no
// ordinals on this system), so each is exported with C linkage and nothing else of
// the library is visible.
#pragma once

#define ZV_SETUP_EXPORT extern "C" __attribute__((visibility("default")))
