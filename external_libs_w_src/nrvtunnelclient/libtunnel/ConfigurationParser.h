#pragma once
// tx::ConfigurationParser: turns the tunnel client's long options ("--dest
// host:port", "--backend=Tcp", ...) into a tx::Configuration. Parsing, types,
// defaults and required options are boost.program_options'; apply() adds the
// checks and conversions of the option values. Every failure is logged at
// level Error and reported as 1 by parse; the configuration must then not be
// used. Made for one parse and dropped afterwards.
#include <memory>
#include <string>
#include <vector>

namespace boost {
namespace program_options {
class options_description;
class variables_map;
template <class charT>
class basic_parsed_options;
}  // namespace program_options
}  // namespace boost

namespace tx {

struct Configuration;

class ConfigurationParser {
public:
  explicit ConfigurationParser(Configuration* configuration);
  ~ConfigurationParser();

  // A command line whose first word is the program name; 0 on success.
  int parse(int argc, const char* const argv[]);
  // The option words alone; 0 on success.
  int parse(const std::vector<std::string>& words);
  // Stores parsed options and, unless "help" or "cstdin" is given, checks the
  // required ones and applies them; throws the library's errors.
  void parse(const boost::program_options::basic_parsed_options<char>& parsed);
  // Converts and checks the values; throws invalid_option_value with the
  // reason as its value text.
  void apply(const boost::program_options::variables_map& vm);

  // Writes the option table and a newline to standard output.
  void printHelp() const;

private:
  // The text of a failed parse of `words`, safe for any word.
  std::string errorText(const std::vector<std::string>& words) const;

  Configuration* configuration_;
  std::unique_ptr<boost::program_options::options_description> description_;
};

// Splits "host:port" at its one colon; the host may be empty, the port is a
// whole decimal int. False for anything else (an IPv6 literal included); the
// host is already stored when only the port is bad.
bool parseHostPort(const std::string& text, std::string* host, int* port);

}  // namespace tx
