#pragma once
// String helpers used all over the program: trimming, splitting, quoting,
// replacing, counting, escaping for XML and HTML, and a memory dump.
//
// They are declared in namespace std because their names are shared
// vocabulary of the whole code base. All work on byte strings, which hold
// UTF-8; only the XML escapes know a character of more than one byte (the
// superscripts). They keep no state, take no lock and do not log. Where an output string is also an input, the result is still
// correct.
#include <deque>
#include <iosfwd>
#include <map>
#include <string>

namespace std {

// The text without `c` at its start and its end.
std::string str_trim(const std::string& text, char c);
// The text trimmed once per character of `chars`, in their order: a run at an
// end that mixes several of them goes only as far as the passes reach.
std::string str_trim(const std::string& text, const std::string& chars);

// Replaces `out` by the non-empty pieces of `text` cut at every separator
// character; each piece first loses leading, then trailing trim characters.
void str_split(std::deque<std::string>& out, const std::string& text, const std::string& separators,
               const std::string& trimChars);

// The first blank-separated word of the text, or its leading double-quoted
// part without the quotes (an unclosed quote runs to the end).
std::string find_first_string(const std::string& text);

// The text trimmed of double quotes, then of single quotes.
std::string removeQuotationMarks(const std::string& text);
// The text, unquoted as above, in double quotes; the empty text stays empty.
std::string addQuotationMarks(const std::string& text);

// In place: every character of `text` at or after `start` that is one of
// `chars` becomes `replacement`. A null `chars` changes nothing.
void replace(std::string& text, const char* chars, char replacement, unsigned long start = 0);
// Replaces every key of `substitutions` (in key order, each search from
// `start`) by its value, pass after pass until a pass replaces nothing.
// Empty keys are ignored. A value must not contain a key or make one again,
// or the replacement never ends.
std::string replace(const std::string& text, const std::map<std::string, std::string>& substitutions,
                    unsigned long start = 0);

// The number of occurrences of `c` at or after `start`.
unsigned int find_all_of(const std::string& text, char c, unsigned long start = 0);
// As find_all_of, but counting no further than `limit`.
unsigned int has_less_than(const std::string& text, char c, unsigned int limit, unsigned long start = 0);

// XML escaping: & ' " < > line feed, and the characters "²" and "³" (UTF-8
// C2 B2 and C2 B3), become &amp; &apos; &quot; &lt; &gt; &#xA; &sup2; &sup3;;
// every other character, whatever bytes it has, stays whole. The text is read
// up to its terminating zero; `length` is not consulted (null reads as empty).
std::string& makeStringXMLConform(std::string& out, const char* text, unsigned int length);
std::string& makeStringXMLConform(std::string& out, const std::string& text);
// Turns exactly those entities back, in one pass from left to right, so that
// unescaping an escaped text gives the original ("&amp;lt;" gives "&lt;").
// Any other entity or character reference stays as it is.
std::string& makeStringFromXMLConformToNormal(std::string& out, const std::string& text);

// HTML escaping: & ' " < > line feed become &amp; &#39; &quot; &lt; &gt; <br/>.
std::string& makeStringHTMLConform(std::string& out, const char* text, unsigned int length);
std::string& makeStringHTMLConform(std::string& out, const std::string& text);
// Turns exactly those forms back in one pass, as the XML counterpart does.
std::string& makeStringFromHTMLConformToNormal(std::string& out, const std::string& text);

// Writes a hexadecimal and character dump, `bytesPerLine` cells a line; each
// line starts with the address of its first byte. Leaves the stream in
// decimal, left-adjusted. Nothing but the final line end is written for a
// size of 0, no data or 0 bytes per line.
std::ostream& dumpMemory(std::ostream& os, unsigned char* data, unsigned int size, unsigned int bytesPerLine);

}  // namespace std
