#pragma once
// The client executable's entry point, kept in the client's library so that
// the program and its tests run the same code: main only calls clientMain.
//
// clientMain joins the arguments into one command-line text, makes the
// application object "norvale client", builds the start-up model (the start
// mode comes from the command line) and hands it to the start-up
// controller, runs the Qt event loop until something ends it, stops the
// controller and deletes the application object. Its result is the
// process's exit status: 0 when the loop ended with a result that counts as
// no error, 1 otherwise, so that installers, scripts and the processes that
// start a helper mode can tell a failed run from a good one.
//
// Everything runs on the process's main thread.
#include "ErrorID.h"

#include <string>

namespace client {

// The diagnostic slot (of hx::debug::gControlFlowComment) that holds the
// command line, without the password values.
inline constexpr unsigned cCommandLineCommentSlot = 0;

int clientMain(int argc, char* argv[]);

// The arguments after the program path, each followed by one blank.
std::string joinArguments(int argc, const char* const argv[]);

// "Unexpected error in client.exe (", the result's name and ")". `error`,
// when not null, tells whether the result counts as an error: every result
// but NoError, hx_UserCanceldAction, hx_Quit, hx_AccountRestriction and
// hx_ApplicationAlreadyRunning.
std::string translateResultIntoMessage(hx::ErrorID result, bool* error);

// The start chain's result function: nothing for NoError (the program goes
// on running); otherwise logs "got an error (...", writes "Error: " and the
// message to standard output when the result counts as an error, and ends
// the event loop with the result. May be called more than once.
void onAppResult(hx::ErrorID result);

}  // namespace client
