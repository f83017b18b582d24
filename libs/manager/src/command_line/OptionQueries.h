#pragma once
// One-call option queries on a parser or on the process-wide command line.
//
// Each query registers an option nobody has registered yet (with the name as
// help text and CL_KEEP_LAST) and then asks for it, which parses the words
// again, so that any part of the program can read an option without setting
// anything up. An option given with a word that its value refuses counts as
// not given. The process-wide forms give false or the caller's default while
// the process-wide command line has not been given content.
//
// All hold the parser's lock for their whole run; safe from any thread.
#include <cstdint>
#include <string>

namespace hx {

class commandLineInterface;

// Whether the option was given (registered without arguments when unknown).
bool hasOption(commandLineInterface& parser, const std::string& name);
bool hasOption(const std::string& name);
// As hasOption, registering an unknown name with one text argument.
bool hasOptionString(commandLineInterface& parser, const std::string& name);
bool hasOptionString(const std::string& name);
// The option's first integer argument (registered with default -1, so a
// given option without its word reads -1); the default when not given.
std::int64_t getOptionInt(commandLineInterface& parser, const std::string& name, std::int64_t defaultValue);
std::int64_t getOptionInt(const std::string& name, std::int64_t defaultValue);
// The first text argument of the first or the last occurrence (registered
// with the empty text as default); the default when not given. A null
// default reads as the empty text.
std::string getFirstOptionString(commandLineInterface& parser, const std::string& name,
                                 const std::string& defaultValue);
std::string getFirstOptionString(commandLineInterface& parser, const std::string& name, const char* defaultValue);
std::string getFirstOptionString(const std::string& name, const std::string& defaultValue);
std::string getFirstOptionString(const std::string& name, const char* defaultValue);
std::string getLastOptionString(commandLineInterface& parser, const std::string& name,
                                const std::string& defaultValue);
std::string getLastOptionString(commandLineInterface& parser, const std::string& name, const char* defaultValue);
std::string getLastOptionString(const std::string& name, const std::string& defaultValue);
std::string getLastOptionString(const std::string& name, const char* defaultValue);

// The identifier carried in the name of the bundle that holds the
// executable (see extractIDFromExecutablePath); the default when it has
// none. Registers the option as getFirstOptionString does, without reading it.
std::string getIDFromBundleName(commandLineInterface& parser, const std::string& name,
                                const std::string& defaultValue);
// The identifier of the running executable, newly allocated (release with
// free), or null when it has none.
char* extractIDFromPath();
// The identifier in an executable's path: the fourth component from the end
// (the bundle, for ".../Name.app/Contents/MacOS/exe") is cut at "."; the part
// after the last part that equals "c" (any case) is the identifier, so
// "Tool.c.12345.app" gives "12345". Empty when there is none or the path has
// fewer than four components.
std::string extractIDFromExecutablePath(const std::string& path);

// True when `c` occurs in the zero-terminated set; the zero character counts
// as occurring in every set.
bool isOneOf(char c, const char* set);
// True for a blank, a tab and the zero character.
bool isWhiteSpace(char c);

}  // namespace hx
