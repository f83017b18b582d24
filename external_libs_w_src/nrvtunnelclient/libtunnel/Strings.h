#pragma once
// Text helpers of the tunnel client: splitting option values and command
// lines, and strict decimal numbers.
#include <string>
#include <vector>

namespace tx {

// Cuts `text` at every `delimiter` and appends the pieces to `out`, as reading
// a stream with that line delimiter would: two adjacent delimiters give an
// empty piece, a delimiter at the very end gives none after it, and an empty
// text gives no piece at all. Returns `out`.
std::vector<std::string>& split(const std::string& text, char delimiter, std::vector<std::string>& out);
std::vector<std::string> split(const std::string& text, char delimiter);

// The words of a shell-like line: separated by blanks and tabs, quoted with
// single or double quotes, escaped with a backslash. Throws
// boost::escaped_list_error on a bad escape.
std::vector<std::string> splitUnix(const std::string& text);

// A whole decimal int: an optional "+" or "-", then digits only, within the
// range of int. Returns false (and leaves `value`) for anything else.
bool parseDecimalInt(const std::string& text, int& value);

// The form both rest on: an optional "+" or "-", then one or more digits and
// nothing else, the digits' value at most `limit`. Gives the sign and that
// value; false (outputs unspecified) for anything else.
bool parseSignedDecimal(const std::string& text, unsigned long long limit, bool& negative,
                        unsigned long long& magnitude);

// Replaces every "%" followed by two hexadecimal digits by the byte they name;
// any other "%" stays as it is.
std::string percentDecode(const std::string& text);

namespace boosthack {
// Words of `text` by boost's escaped-list rules: a separator outside quotes
// ends a word, any quote character toggles quoting, an escape character takes
// the next one ("n" gives a line feed). Empty words are dropped.
std::vector<std::string> split_unix(const std::string& text, const std::string& separators,
                                    const std::string& quotes, const std::string& escapes);
}  // namespace boosthack

}  // namespace tx
