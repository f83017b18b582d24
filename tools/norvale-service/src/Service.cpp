#include "Service.h"

#include "HttpRouter.h"
#include "HttpServer.h"
#include "ServiceConfig.h"
#include "TunnelGateway.h"
#include "auth/AuthFront.h"
#include "control/AssetControl.h"
#include "control/Control.h"
#include "control/ControlListener.h"
#include "control/StoreControl.h"
#include "kvs/KvsFront.h"
#include "detect/DetectPage.h"
#include "files/Ed25519Signer.h"
#include "files/FileServer.h"
#include "s3/S3Endpoint.h"
#include "s3/S3Storage.h"
#include "s3/SignFront.h"
#include "gateway/DestinationMap.h"
#include "relay/Relay.h"
#include "rpc/CallLog.h"
#include "rpc/RpcScript.h"
#include "rpc/RpcServer.h"
#include "socks5/Socks5Front.h"
#include "web/WebDocuments.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>

#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace nsvc {

namespace asio = boost::asio;

// Longest wait for the network thread to carry out a control command.
constexpr std::chrono::seconds kCommandTimeout{5};

struct Service::Impl {
  explicit Impl(const ServiceConfig& config)
    : config(config), gateway(io, this->config.tunnel), log(this->config.rpc.maxLogEntries),
      documents(io, this->config.s3.bucket, this->config.s3.bucketHost())
  {
    s3Limits = this->config.http;
    s3Limits.maxRequestBodyBytes = this->config.s3.maxObjectBytes;
    gateway.addRoutes(router);
    documents.addRoutes(webRouter);
    detect.addRoutes(router);
    gateway.setDestinationMap(&destinations);
  }

  void checkDetectionSettings();

  void listen();
  bool onNetworkThread(std::function<void()> work);

  // Declared first so that it goes last: everything below uses it.
  asio::io_context io;
  ServiceConfig config;
  HttpRouter router;
  TunnelGateway gateway;
  std::optional<asio::ssl::context> tls;
  std::optional<HttpServer> http;
  std::optional<HttpServer> https;
  rpc::RpcScript script;
  rpc::ServerClock clock;
  rpc::CallLog log;
  // Before the listener, which calls them until it goes.
  kvs::KvsFront kvs{[this] { return clock.now(); }};
  auth::AuthFront auth;
  std::optional<control::StoreControl> storeControl;
  std::optional<control::AssetControl> assetControl;
  std::optional<FileServer> files;
  s3::S3Storage s3Storage;
  s3::SignFront signFront{config.s3, [this] { return clock.now(); }};
  std::optional<s3::S3Endpoint> s3Endpoint;
  HttpRouter s3Router;
  HttpLimits s3Limits;
  std::optional<HttpServer> s3Http;
  std::optional<HttpServer> s3Https;
  std::uint16_t s3Port = 0;
  std::uint16_t s3HttpsPort = 0;
  std::optional<rpc::RpcServer> rpc;
  HttpRouter webRouter;
  WebDocuments documents;
  std::optional<HttpServer> web;
  std::uint16_t webPort = 0;
  std::optional<Socks5Front> socks5;
  std::uint16_t socks5Port = 0;
  std::optional<control::Control> control;
  std::optional<control::ControlListener> controlListener;
  std::uint16_t httpPort = 0;
  std::uint16_t httpsPort = 0;
  std::uint16_t rpcPort = 0;
  std::uint16_t controlPort = 0;
  DetectPage detect{log};
  DestinationMap destinations;
  std::optional<Relay> relay;
  std::uint16_t relayPort = 0;
  std::thread thread;
  bool started = false;
};

// The detection peers and the mapping take loopback addresses only.
void Service::Impl::checkDetectionSettings()
{
  boost::system::error_code error;
  const auto address = asio::ip::make_address_v4(config.bindAddress, error);
  if (error || (address.to_uint() >> 24) != 127)
    throw std::runtime_error("the bind address " + config.bindAddress + " is not inside 127.0.0.0/8");
  if (config.relayToken.size() != Relay::kTokenLength)
    throw std::runtime_error("the relay token has five characters");
  for (const auto& [from, to] : config.destinationMap)
    if (const auto refused = destinations.add(from, to); !refused.empty())
      throw std::runtime_error(refused);
}

bool Service::Impl::onNetworkThread(std::function<void()> work)
{
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(io, [work = std::move(work), done] {
    work();
    done->set_value();
  });
  return finished.wait_for(kCommandTimeout) == std::future_status::ready;
}

void Service::Impl::listen()
{
  checkDetectionSettings();
  if (!config.authFixtureFile.empty()) {
    std::string error;
    auto fixture = auth::AuthFixture::readFile(config.authFixtureFile, &error);
    if (!fixture)
      throw std::runtime_error(error);
    auth.setFixture(std::move(*fixture));
  }
  if (config.httpsPort || config.s3HttpsPort) {
    if (config.certificateFile.empty() || config.privateKeyFile.empty())
      throw std::runtime_error("HTTPS needs a certificate file and a private key file");
    tls.emplace(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    boost::system::error_code error;
    tls->use_certificate_chain_file(config.certificateFile, error);
    if (error)
      throw std::runtime_error("cannot load the certificate " + config.certificateFile + ": " + error.message());
    tls->use_private_key_file(config.privateKeyFile, asio::ssl::context::pem, error);
    if (error)
      throw std::runtime_error("cannot load the private key " + config.privateKeyFile + ": " + error.message());
  }
  std::shared_ptr<const Ed25519Signer> signer;
  if (!config.signingKeyFile.empty()) {
    std::string error;
    auto loaded = Ed25519Signer::load(config.signingKeyFile, &error);
    if (!loaded)
      throw std::runtime_error(error);
    signer = std::make_shared<const Ed25519Signer>(std::move(*loaded));
  }
  if (!config.fixtureFolder.empty() && !std::filesystem::is_directory(config.fixtureFolder))
    throw std::runtime_error("the fixture folder " + config.fixtureFolder + " is no folder");
  files.emplace(io, config.fixtureFolder, std::move(signer));
  files->addRoutes(router);
  try {
    if (config.httpPort) {
      http.emplace(io, router, config.http, nullptr);
      httpPort = http->listen(*config.httpPort, config.bindAddress);
      for (const auto& name : config.avatarHosts)
        http->answerToName(name);
    }
    if (config.httpsPort) {
      https.emplace(io, router, config.http, &*tls);
      httpsPort = https->listen(*config.httpsPort, config.bindAddress);
      for (const auto& name : config.avatarHosts)
        https->answerToName(name);
    }
    if (config.s3Port || config.s3HttpsPort) {
      s3Endpoint.emplace(io, config.s3, s3Storage, [this] { return clock.now(); });
      s3Endpoint->addRoutes(s3Router);
    }
    if (config.s3Port) {
      s3Http.emplace(io, s3Router, s3Limits, nullptr);
      s3Port = s3Http->listen(*config.s3Port);
      s3Http->answerToName(config.s3.host);
    }
    if (config.s3HttpsPort) {
      s3Https.emplace(io, s3Router, s3Limits, &*tls);
      s3HttpsPort = s3Https->listen(*config.s3HttpsPort);
      s3Https->answerToName(config.s3.host);
    }
    if (config.rpcPort) {
      rpc.emplace(io, config.rpc, script, clock, log);
      rpc->addServices(kvs);
      rpc->addServices(auth);
      rpc->addServices(signFront);
      rpcPort = rpc->listen(*config.rpcPort);
    }
    if (config.webPort) {
      web.emplace(io, webRouter, config.http, nullptr);
      webPort = web->listen(*config.webPort);
    }
    if (config.controlPort) {
      controlListener.emplace([this](std::string_view line) { return control->run(line); });
      controlPort = controlListener->listen(*config.controlPort);
    }
    if (config.socks5Port) {
      socks5.emplace(io);
      socks5->setPorts(webPort, rpcPort, controlPort);
      socks5->setSshMode(config.socks5SshMode);
      // The names that only this front resolves: the storage's endpoint and
      // bucket hosts, and the avatar service.
      if (s3Port || s3HttpsPort)
        socks5->mapName(config.s3.host, s3Port ? s3Port : s3HttpsPort, s3HttpsPort);
      if (httpPort || httpsPort)
        for (const auto& name : config.avatarHosts)
          socks5->mapName(name, httpPort ? httpPort : httpsPort, httpsPort);
      socks5Port = socks5->listen(*config.socks5Port);
      // The web listener answers to the address the front makes it known by.
      if (web)
        web->answerAsPort(8080);
    }
    if (config.relayPort) {
      relay.emplace(io, config.relayToken, config.relayBound, log);
      relayPort = relay->listen(config.bindAddress, *config.relayPort);
    }
    control::ControlTargets targets;
    targets.relay = relay ? &*relay : nullptr;
    targets.detect = &detect;
    targets.destinations = &destinations;
    targets.script = &script;
    targets.clock = &clock;
    targets.log = &log;
    targets.rpc = rpc ? &*rpc : nullptr;
    targets.web = web ? &documents : nullptr;
    targets.socks5 = socks5 ? &*socks5 : nullptr;
    targets.onNetworkThread = [this](std::function<void()> work) { return onNetworkThread(std::move(work)); };
    storeControl.emplace(control::StoreTargets{&kvs, &auth, targets.rpc, targets.onNetworkThread});
    assetControl.emplace(control::AssetTargets{(http || https) ? &*files : nullptr,
                                               s3Endpoint ? &s3Storage : nullptr, rpc ? &signFront : nullptr,
                                               &this->config.s3});
    targets.more = [this](std::string_view line) {
      if (auto answer = storeControl->run(line))
        return answer;
      return assetControl->run(line);
    };
    for (const auto& [name, port] : {std::pair{"http", httpPort}, {"https", httpsPort}, {"rpc", rpcPort}, {"web", webPort},
                                     {"socks5", socks5Port}, {"control", controlPort}, {"relay", relayPort},
                                     {"s3", s3Port}, {"s3s", s3HttpsPort}})
      if (port)
        targets.ports[name] = port;
    control.emplace(std::move(targets));
    if (controlListener)
      controlListener->start();
  } catch (const boost::system::system_error& failure) {
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + failure.what());
  }
}

Service::Service(const ServiceConfig& config) : impl_(std::make_unique<Impl>(config)) {}

Service::~Service()
{
  stop();
}

void Service::start()
{
  if (impl_->started)
    throw std::runtime_error("the service was started before");
  impl_->started = true;
  impl_->listen();
  impl_->thread = std::thread([impl = impl_.get()] {
    auto work = asio::make_work_guard(impl->io);
    impl->io.run();
  });
}

void Service::stop()
{
  if (!impl_->thread.joinable())
    return;
  if (impl_->controlListener)
    impl_->controlListener->stop();
  asio::post(impl_->io, [impl = impl_.get()] {
    if (impl->http)
      impl->http->close();
    if (impl->https)
      impl->https->close();
    if (impl->rpc)
      impl->rpc->close();
    if (impl->web)
      impl->web->close();
    if (impl->socks5)
      impl->socks5->close();
    if (impl->relay)
      impl->relay->close();
    if (impl->s3Http)
      impl->s3Http->close();
    if (impl->s3Https)
      impl->s3Https->close();
    impl->gateway.shutdown();
    // Client connections still open end with the io_context below.
    impl->io.stop();
  });
  impl_->thread.join();
  // Connections still open close here, with their pending operations.
  impl_->http.reset();
  impl_->https.reset();
  impl_->rpc.reset();
  impl_->web.reset();
  impl_->socks5.reset();
  impl_->relay.reset();
  impl_->s3Http.reset();
  impl_->s3Https.reset();
}

std::uint16_t Service::httpPort() const
{
  return impl_->httpPort;
}

std::uint16_t Service::httpsPort() const
{
  return impl_->httpsPort;
}

std::uint16_t Service::rpcPort() const
{
  return impl_->rpcPort;
}

std::uint16_t Service::webPort() const
{
  return impl_->webPort;
}

std::uint16_t Service::socks5Port() const
{
  return impl_->socks5Port;
}

std::uint16_t Service::controlPort() const
{
  return impl_->controlPort;
}

std::uint16_t Service::relayPort() const
{
  return impl_->relayPort;
}

std::uint16_t Service::s3Port() const
{
  return impl_->s3Port;
}

std::uint16_t Service::s3HttpsPort() const
{
  return impl_->s3HttpsPort;
}

std::string Service::command(std::string_view line)
{
  if (!impl_->control)
    return R"({"ok":false,"error":"the service is not started"})";
  return impl_->control->run(line);
}

}  // namespace nsvc
