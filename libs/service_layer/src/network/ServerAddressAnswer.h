#pragma once
// The server's answer to "utils::getServerAddress": a JSON list of texts
// whose first text is the server's address as the server sees it, possibly
// quoted or padded.
//
// Stateless; any thread.
#include <optional>
#include <string>

namespace service {

// The address the answer gives: the first text of the list, trimmed at both
// ends of blanks, single and double quotes, line feeds and tabs (one pass
// per character, in that order). Empty (no change of the known address) for
// a text that is no JSON list, a list that is empty, a list that holds
// anything but texts, or a first text that trims to nothing.
std::optional<std::string> serverAddressFromAnswer(const std::string& answer);

// The trimming alone.
std::string trimServerAddress(const std::string& text);

}  // namespace service
