#pragma once
// hx::commandLineArgument: one typed argument of a command-line option, the
// base of the integer, float, enumeration, string, path and file kinds.
//
// A registered option keeps one object per argument position as its template;
// each parsed occurrence holds a copy of the template that was then given the
// argument word. Callers read the public fields of a parsed value directly
// (`intValue` of an integer, `text` of a string). A value is a plain object:
// the parser that owns it guards it with its own lock.
#include <cstdint>
#include <string>

namespace hx {

class commandLineArgument {
public:
  std::string errorText;           // why the last word was refused
  std::string helpText = "option"; // the kind word shown in help
  std::string text;                // the value as text, or the text default
  mutable std::string display;     // the text last produced by toStr
  std::int64_t intValue = 0;
  float floatValue = 0.0f;
  int position = 0;                // the parser's counter when this value was parsed
  bool hasValue = false;           // a default is present; parsing leaves it alone

  // No default.
  commandLineArgument();
  // With a default: text (null reads as empty), float or integer.
  explicit commandLineArgument(const char* defaultText);
  explicit commandLineArgument(float defaultValue);
  explicit commandLineArgument(std::int64_t defaultValue);
  virtual ~commandLineArgument();

  // A copy of this object with every field, the subclass fields included.
  // With a null target a new object of the same class is made (the caller
  // owns it); a target must be an object of exactly this object's class.
  virtual commandLineArgument* getCopy(commandLineArgument* target) const;
  // Stores the position and reads the word; false means refused, with
  // `errorText` saying why. The base refuses every word.
  virtual bool parseArgument(const char* word, int position);
  virtual std::string& getErrorText();
  virtual void setHelpText(const char* text);
  virtual std::string& getHelpText();
  virtual int getPosition() const;
  // 0 base, 1 integer and enumeration, 2 float, 3 string, path and file.
  virtual int getType() const;
  // The value as text; the base gives "?".
  virtual const std::string& toStr() const;

protected:
  commandLineArgument(const commandLineArgument&) = default;
  commandLineArgument& operator=(const commandLineArgument&) = default;

  // The word in double quotes, as the refusal texts quote it.
  static std::string quoted(const char* word);
};

}  // namespace hx
