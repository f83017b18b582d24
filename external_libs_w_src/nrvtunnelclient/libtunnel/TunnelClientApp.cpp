#include "TunnelClientApp.h"

#include "AsioTcpSocketWrapper.h"
#include "ConfigurationParser.h"
#include "Log.h"
#include "NrvTunnelPostBackend.h"
#include "Strings.h"
#include "TcpBackend.h"

#include <boost/make_shared.hpp>

#include <exception>
#include <iostream>

namespace tx {

namespace {

ErrorMessage invalid()
{
  return ErrorMessage(error::BadConfiguration, "Invalid configuration");
}

}  // namespace

TunnelClientApp::TunnelClientApp() : httpContext_(context_), forwarder_(context_), server_(context_) {}

TunnelClientApp::~TunnelClientApp()
{
  // A gateway socket refers to its backend, so the connections, and the
  // sockets still closing, go first.
  forwarder_.dropConnections();
  backend_.reset();
}

ErrorMessage TunnelClientApp::initConfiguration(const std::vector<std::string>& words)
{
  ConfigurationParser parser(&configuration_);
  invalidConfiguration_ = false;
  if (parser.parse(words) != 0) {
    invalidConfiguration_ = true;
    return invalid();
  }
  if (configuration_.help)
    parser.printHelp();
  return ErrorMessage();
}

ErrorMessage TunnelClientApp::initConfiguration(int argc, const char* const argv[])
{
  ConfigurationParser parser(&configuration_);
  invalidConfiguration_ = false;
  if (parser.parse(argc, argv) != 0) {
    invalidConfiguration_ = true;
    return invalid();
  }
  if (configuration_.help) {
    parser.printHelp();
    return ErrorMessage();
  }
  if (!configuration_.cstdin)
    return ErrorMessage();
  std::string line;
  std::getline(std::cin, line);
  std::vector<std::string> words;
  try {
    words = splitUnix(line);
  } catch (const std::exception& e) {
    TX_LOG(Error, "Bad option line on standard input:", e.what());
    invalidConfiguration_ = true;
    return invalid();
  }
  return initConfiguration(words);
}

int TunnelClientApp::run(const boost::function<void()>& onListening)
{
  if (invalidConfiguration_)
    return ExitBadConfiguration;
  if (configuration_.help)
    return ExitOk;
  setMinLogLevel(configuration_.logLevel);
  if (!configuration_.logFile.empty() && !setLogfile(configuration_.logFile)) {
    TX_LOG(Error, "Could not set log file", configuration_.logFile);
    return ExitBadConfiguration;
  }
  if (configuration_.curlDebug)
    httpContext_.curlDebug = true;
  httpContext_.proxySettings = configuration_.proxySettings;
  httpContext_.userAgent = configuration_.userAgent;
  httpContext_.httpTimeout = configuration_.httpTimeout;
  httpContext_.caFile = configuration_.caFile;
  TX_LOG(Debug, "Proxy settings: ", configuration_.proxySettings.toLogString());

  if (const int result = initBackend())
    return result;
  initForwarder();
  if (const int result = initAndStartTcpServer())
    return result;
  onDumpConnectionTimeout();
  if (onListening)
    onListening();
  context_.run();
  return returnValue_;
}

void TunnelClientApp::stop(ReturnValues value)
{
  if (returnValue_ == ExitOk)
    returnValue_ = value;
  context_.stop();
}

int TunnelClientApp::initBackend()
{
  const Configuration& c = configuration_;
  if (c.backend == 1) {
    auto post = boost::make_shared<NrvTunnelPostBackend>(context_, httpContext_);
    post->setDestination(c.destAddress, c.destPort);
    post->setTunnelServer(c.gateway);
    post->setMinimalPollInterval(c.minPoll);
    post->setMaximalPollInterval(c.maxPoll);
    post->setFastSendInterval(c.fastSend);
    backend_ = post;
  } else if (c.backend == 0) {
    backend_ = boost::make_shared<TcpBackend>(context_, c.destAddress, c.destPort);
  } else {
    TX_LOG(Error, "Invalid backend");
    return ExitBadConfiguration;
  }
  return 0;
}

int TunnelClientApp::initForwarder()
{
  forwarder_.setBackend(backend_.get());
  forwarder_.connectErrorCallback = [this](const ErrorMessage& e) { onTunnelConnectError(e); };
  return 0;
}

int TunnelClientApp::initAndStartTcpServer()
{
  server_.setEnableReuse(configuration_.portReuse);
  const ErrorMessage result =
      server_.listen(configuration_.listenAddress, configuration_.listenPort,
                     [this](const ErrorMessage& e) { addNewConnectionToTunnelForwarder(e); });
  if (result.error != error::NoError) {
    TX_LOG(Error, "Could not listen on address/port ", result);
    return ExitListenFailed;
  }
  TX_LOG(Notice, "Listening on", server_.address(), server_.port());
  return 0;
}

void TunnelClientApp::onDumpConnectionTimeout()
{
  forwarder_.dump(Info);
  context_.postTimed([this]() { onDumpConnectionTimeout(); }, dumpPeriodMs);
}

void TunnelClientApp::onTunnelConnectError(const ErrorMessage& e)
{
  ReturnValues exit = ExitOk;
  if (configuration_.dtuncon && e.error == error::GatewayRequestFailed)
    exit = ExitTunnelConnectFailed;
  else if (configuration_.dtuncon && e.error == error::ProxyAuthRequired)
    exit = ExitProxyAuthFailed;
  else if (configuration_.dtundestcon && e.error == error::DestinationRefused)
    exit = ExitDestinationFailed;
  if (exit == ExitOk)
    return;
  TX_LOG(Error, "Could not connect, will exit now");
  stop(exit);
}

void TunnelClientApp::addNewConnectionToTunnelForwarder(const ErrorMessage& e)
{
  if (e.error != error::NoError) {
    TX_LOG(Error, "Error on new connection", e);
    return;
  }
  auto socket = server_.nextPendingConnection();
  if (socket)
    forwarder_.add(boost::make_shared<AsioTcpSocketWrapper>(std::move(socket)));
}

}  // namespace tx
