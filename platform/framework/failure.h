// Exceptions that escape a command or an event handler. They would otherwise
// reach the event loop and end the program with every unsaved document lost:
// the user is told, the program goes on and the documents stay as they are.
// Running out of memory is the one failure the program does not go on after:
// each modified document is first written to a recovery file, which the next
// start offers to open.
#pragma once

#include "platform/core/cstring.h"
#include "platform/framework/afxres.h"

#include <functional>
#include <string>

namespace zvfw {

// Call inside a catch block: reports the exception in flight with a message
// (nothing for a CUserException, which its thrower has reported). For
// std::bad_alloc and CMemoryException it writes the recovery files, says so and
// ends the program.
void HandleEscapedException();

// Runs one unit of the event loop's work; TRUE when it returned normally.
template <class F> bool RunGuarded(F&& work) {
    try {
        work();
        return true;
    } catch (...) {
        HandleEscapedException();
        return false;
    }
}

// The folder of the recovery files: "recovery" beside the user's settings file.
std::string RecoveryFolder();
// Writes each modified document of the application to a new file in the
// recovery folder; returns how many were written.
int WriteRecoveryFiles();
// At start-up: when recovery files are there, asks whether to open them. Each
// one opened is a modified document without a file name (saving asks for one);
// the files are removed either way. Returns the number of documents opened.
int OfferRecoveryFiles();

// Fault injection for tests: called with the command id at the start of every
// command dispatch (empty function: none).
void SetCommandFault(std::function<void(UINT id)> fault);
void RunCommandFault(UINT id);
// How the program ends after a failure it cannot go on from (tests record the
// exit code instead); empty function: the process ends.
void SetFatalEnd(std::function<void(int code)> end);

} // namespace zvfw
