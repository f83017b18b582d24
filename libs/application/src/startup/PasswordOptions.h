#pragma once
// The passwords that the remote-host configurator takes as options
// ("setSettingsDialogPassword" and "setAccessPassword") are part of the
// program's command line; diagnostic copies of that line and log lines must
// not show them.
#include <string>

namespace application::controller {

// The command-line text with the values of the two password options left
// out: after each option, every word up to the next option (a word that
// begins with "-") goes, together with the separators before it. Words are
// told apart as the command-line parser does (blanks, tabs and ",;()"
// separate; a double-quoted part keeps its blanks), so a value given in
// quotes goes whole, and so do the further words of a value whose quotes
// were lost. Everything else stays as it is. Never fails; any thread.
std::string leaveOutPasswordValues(const std::string& commandLine);

}  // namespace application::controller
