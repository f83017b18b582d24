#pragma once
// xml::conv: numbers and booleans to XML texts and back, independent of the
// locale (a German LC_NUMERIC does not turn "0.5" into "0,5").
//
// Text from a value: written into a new block of the document's pool and
// returned; null when the document has none. Floating-point values are
// printed as "%.20g" does in the C locale; a float is widened to double and
// its text cut after 16 characters.
//
// Value from a text: true when the conversion succeeded. The value is
// written even on failure (with the result cut to the value's width), except
// for bool, which is decided by the first character alone and left unchanged
// when that is none of "1TtYy0FfNn". A null text counts as the empty text.
// Characters after the number are ignored.
namespace xml {

class Document;

char* conv(Document& doc, int value);
char* conv(Document& doc, unsigned int value);
char* conv(Document& doc, long long value);
char* conv(Document& doc, unsigned long long value);
char* conv(Document& doc, float value);
char* conv(Document& doc, double value);
// The constant texts "true" and "false" (not from the pool).
const char* conv(Document& doc, bool value);

// In range of a signed (unsigned) 32-bit int and without a conversion error.
bool conv(const char* text, int& value);
bool conv(const char* text, unsigned int& value);
bool conv(const char* text, long long& value);
bool conv(const char* text, unsigned long long& value);
bool conv(const char* text, float& value);
bool conv(const char* text, double& value);
bool conv(const char* text, bool& value);

}  // namespace xml
