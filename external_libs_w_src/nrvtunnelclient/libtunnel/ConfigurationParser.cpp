#include "ConfigurationParser.h"

#include "Configuration.h"
#include "Log.h"
#include "Strings.h"

#include <boost/program_options.hpp>

#include <algorithm>
#include <exception>
#include <iostream>

namespace po = boost::program_options;

namespace tx {

namespace {

const char* const cDefaultGateway = "http://localhost:80";

// The message names the option as the user wrote it ("--gateway"), so a
// refused value can be found on a long command line.
[[noreturn]] void reject(const char* option, const std::string& reason)
{
  po::invalid_option_value error(reason);
  error.set_option_name(option);
  error.set_prefix(po::command_line_style::allow_long);
  throw error;
}

struct AuthName {
  const char* name;
  ProxySettings::AuthType type;
};
const AuthName cAuthNames[] = {
    {"Auto", ProxySettings::Auto},     {"Basic", ProxySettings::Basic},
    {"Ntlm", ProxySettings::Ntlm},     {"NtlmSSPI", ProxySettings::NtlmSSPI},
    {"Digest", ProxySettings::Digest}, {"None", ProxySettings::None},
};

struct BackendName {
  const char* name;
  int value;
};
const BackendName cBackendNames[] = {{"Tcp", 0}, {"NrvPost", 1}};

}  // namespace

ConfigurationParser::ConfigurationParser(Configuration* configuration)
    : configuration_(configuration),
      description_(std::make_unique<po::options_description>("tunnelclient Options"))
{
  Configuration& c = *configuration_;
  const std::string gatewayHelp =
      std::string("Tunnel Gateway in form of http[s]://host[:port], default is ") + cDefaultGateway;
  // clang-format off
  description_->add_options()
      ("help", "Print help screen")
      ("cstdin", "Load configuration from first line of stdin")
      ("listen", po::value<std::string>()->default_value("127.0.0.1:0"), "Listening configuration as address:port")
      ("portReuse", po::value<bool>(&c.portReuse)->default_value(true), "Enable port reuse")
      ("dest", po::value<std::string>()->required(), "Destination as host:port")
      ("backend", po::value<std::string>()->required(), "Backend (Tcp|NrvPost)")
      ("gateway", po::value<std::string>()->default_value(cDefaultGateway), gatewayHelp.c_str())
      ("minPoll", po::value<int>(&c.minPoll)->default_value(10), "Minimum polling interval in ms")
      ("maxPoll", po::value<int>(&c.maxPoll)->default_value(500), "Maximum polling interval in ms")
      ("fastSend", po::value<int>(&c.fastSend)->default_value(50), "Maximum time to wait before sending out pending data")
      ("proxy", po::value<std::string>(), "Set an http proxy, format is [[domain\\]username[:password]@]server[:port]")
      ("pauth", po::value<std::string>()->default_value("Auto"), "Set Proxy authentication mode (Auto|Basic|Ntlm|NtlmSSPI|Digest|None)")
      ("httpTimeout", po::value<long>(&c.httpTimeout)->default_value(10000), "Http Timeout in milliseconds")
      ("dtuncon", "Terminate program with error code, if tunnel cannot be connected")
      ("dtundestcon", "Terminate program with error code, if tunnel cannot the destination (but tunnelserver itself could be connected")
      ("curlDebug", "Enable curl debug output to stderr")
      ("logLevel", po::value<int>(&c.logLevel)->default_value(2), "Set log level, 0 = everything, 4 = only errors")
      ("logFile", po::value<std::string>(&c.logFile), "Set log file to use. Default logs to stderr")
      ("userAgent", po::value<std::string>(), "The useragent string to use for HTTP requests")
      ("caFile", po::value<std::string>(&c.caFile), "Certificate authorities (PEM file) to verify an https gateway against, default the system's");
  // clang-format on
}

ConfigurationParser::~ConfigurationParser() = default;

int ConfigurationParser::parse(int argc, const char* const argv[])
{
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i)
    words.emplace_back(argv[i]);
  return parse(words);
}

int ConfigurationParser::parse(const std::vector<std::string>& words)
{
  try {
    parse(po::command_line_parser(words).options(*description_).run());
    return 0;
  } catch (const po::error_with_option_name& e) {
    const bool placeholderLike =
        std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.find('%') != std::string::npos; });
    TX_LOG(Error, placeholderLike ? errorText(words) : std::string(e.what()));
  } catch (const std::exception& e) {
    TX_LOG(Error, e.what());
  }
  return 1;
}

std::string ConfigurationParser::errorText(const std::vector<std::string>& words) const
{
  // The library fills the placeholders of its messages ("%value%" and the
  // like) in a loop that never ends when a word itself holds one. The text is
  // then taken from a second parse, into a scratch record, of the words with
  // every "%" replaced; it fails at the same place.
  std::vector<std::string> safe = words;
  for (std::string& word : safe)
    std::replace(word.begin(), word.end(), '%', '?');
  Configuration scratch;
  ConfigurationParser again(&scratch);
  try {
    again.parse(po::command_line_parser(safe).options(*again.description_).run());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "Invalid options";
}

void ConfigurationParser::parse(const po::parsed_options& parsed)
{
  po::variables_map vm;
  po::store(parsed, vm);
  if (vm.count("help")) {
    configuration_->help = true;
    return;
  }
  if (vm.count("cstdin")) {
    configuration_->cstdin = true;
    return;
  }
  po::notify(vm);
  apply(vm);
}

void ConfigurationParser::apply(const po::variables_map& vm)
{
  Configuration& c = *configuration_;

  if (!parseHostPort(vm["listen"].as<std::string>(), &c.listenAddress, &c.listenPort))
    reject("listen", "Bad listen");
  if (vm.count("dest") && !parseHostPort(vm["dest"].as<std::string>(), &c.destAddress, &c.destPort))
    reject("dest", "Bad destination");

  if (vm.count("backend")) {
    const std::string& name = vm["backend"].as<std::string>();
    bool known = false;
    for (const BackendName& b : cBackendNames) {
      if (name == b.name) {
        c.backend = b.value;
        known = true;
      }
    }
    if (!known)
      reject("backend", "Invalid backend");
  }

  std::string gateway = vm["gateway"].as<std::string>();
  if (gateway.size() < 4 || gateway.compare(0, 4, "http") != 0)
    reject("gateway", "Invalid gateway");
  if (gateway.back() == '/')
    gateway.pop_back();
  c.gateway = gateway;

  if (vm.count("proxy") && !c.proxySettings.setLoginAndServerString(vm["proxy"].as<std::string>()))
    reject("proxy", "Invalid proxy");

  const std::string& auth = vm["pauth"].as<std::string>();
  bool knownAuth = false;
  for (const AuthName& a : cAuthNames) {
    if (auth == a.name) {
      c.proxySettings.authType = a.type;
      knownAuth = true;
    }
  }
  if (!knownAuth)
    reject("pauth", "Invalid proxy auth type " + auth);

  if (vm.count("userAgent"))
    c.userAgent = vm["userAgent"].as<std::string>();
  if (vm.count("dtuncon"))
    c.dtuncon = true;
  if (vm.count("dtundestcon"))
    c.dtundestcon = true;
  if (vm.count("logFile"))
    c.logFile = vm["logFile"].as<std::string>();

  if (c.minPoll < 1)
    reject("minPoll", "Invalid polling interval");
  if (c.maxPoll < 1)
    reject("maxPoll", "Invalid polling interval");
  if (c.fastSend < 0)
    reject("fastSend", "Invalid fast send interval");
  if (c.maxPoll < c.minPoll)
    reject("maxPoll", "Maximum pollinterval must be >= minimal polling interval");
  if (c.httpTimeout < 1)
    reject("httpTimeout", "Invalid http timeout");

  c.curlDebug = vm.count("curlDebug") != 0;
}

void ConfigurationParser::printHelp() const
{
  std::cout << *description_ << std::endl;
}

bool parseHostPort(const std::string& text, std::string* host, int* port)
{
  const std::vector<std::string> pieces = split(text, ':');
  if (pieces.size() != 2)
    return false;
  *host = pieces[0];
  int number = 0;
  if (!parseDecimalInt(pieces[1], number))
    return false;
  *port = number;
  return true;
}

}  // namespace tx
