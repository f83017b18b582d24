#pragma once
// application::dm::mergeTextWithTokens: a posting's text with its place
// markers filled. A marker is "%", an optional "L" and one or two digits
// ("%0" to "%99"; "%L1" counts as "%1"). The k-th lowest marker number in
// the text takes the k-th token, at every occurrence; tokens beyond the
// markers change nothing, markers beyond the tokens stay as written.
//
// Filling happens in one pass over the original text, so a token that holds
// a marker ("a%2b", from a peer's display name or a file name) is copied as
// it is and never filled by a later token. A "%" without a digit stays.
// Texts are UTF-8 byte strings; the markers are ASCII, so every other byte
// passes unchanged. Stateless; any thread.
#include <string>
#include <vector>

// Qt's headers define "emit", which the signal headers use as a name.
class QString;

namespace application::dm {

std::string mergeTextWithTokens(const std::string& text, const std::vector<std::string>& tokens);
// The same for a text held as a Qt string (taken as UTF-8).
std::string mergeTextWithTokens(const QString& text, const std::vector<std::string>& tokens);

}  // namespace application::dm
