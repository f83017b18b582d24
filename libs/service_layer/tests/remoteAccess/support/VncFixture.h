#pragma once
// The VNC viewer endpoint against the test RFB server through a real
// loopback forwarding: an application object of the offscreen platform
// (clipboard, main-thread queue), a registry with the forwarding network
// service and a "VncClientService" that makes the real endpoint, the log
// captured, and waits that keep the main thread's queue going.
#include "CooperativeSleep.h"
#include "LogCapture.h"
#include "remoteAccess/support/GuiApplication.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "remoteAccess/support/ForwardingNetwork.h"
#include "remoteAccess/support/RealVncClientService.h"
#include "remoteAccess/support/TestRfbServer.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace service::testing {

class VncFixture : public ::testing::Test {
protected:
  static constexpr const char* cPassword = "pw-4711x";

  void SetUp() override
  {
    VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(5);
    app = makeGuiApplication("service_layer_tests");
    repository = std::make_unique<ServiceRepository>();
    repository->registerType<ForwardingNetwork>();
    repository->registerType<RealVncClientService>();
    network = static_cast<ForwardingNetwork*>(repository->instance(ForwardingNetwork::cServiceName).get());
    server = std::make_unique<TestRfbServer>(64, 48, cPassword);
    makeEndpoint();
  }
  void TearDown() override
  {
    heard.reset();
    holder.reset();
    server.reset();
    repository.reset();
    app.reset();
    VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(0);
    VncRemoteAccessEndpoint::setMaxFramebufferPixels(0);
  }
  void makeEndpoint()
  {
    heard.reset();
    const SmartPtr<VncClientService> made = repository->instance<VncClientService>();
    holder = made->createRemoteAccessEndpoint();
    endpoint = static_cast<VncRemoteAccessEndpoint*>(holder.get());
    heard = std::make_unique<SignalJournal>(*endpoint);
  }

  sl::Url urlOf(const std::string& password, int port = 0) const
  {
    return sl::Url("vnc://127.0.0.1:" + std::to_string(port == 0 ? server->port() : port), "", password, "");
  }
  std::string urlText(int port = 0) const { return "vnc://127.0.0.1:" + std::to_string(port == 0 ? server->port() : port) + "/"; }

  static bool waitUntil(const std::function<bool()>& holds, int ms = TestRfbServer::cLimitMs)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > end) return false;
      performSleepEx(1);
    }
    return true;
  }
  static void pumpFor(int ms)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) performSleepEx(1);
  }
  bool logged(const std::string& text) const { return !log.linesWith(text).empty(); }
  bool waitForLine(const std::string& text, int ms = TestRfbServer::cLimitMs)
  {
    return waitUntil([&] { return logged(text); }, ms);
  }
  // Connects with the right password and waits for the handshake's line.
  bool connectAndWait()
  {
    endpoint->connect(urlOf(cPassword));
    return waitForLine("Connection to server " + urlText() + " established");
  }
  int count(const std::string& line) const
  {
    int n = 0;
    for (const auto& l : heard->lines) n += l == line ? 1 : 0;
    return n;
  }

  norvale::testing::LogCapture log;
  std::shared_ptr<void> app;
  std::unique_ptr<ServiceRepository> repository;
  ForwardingNetwork* network = nullptr;
  std::unique_ptr<TestRfbServer> server;
  boost::shared_ptr<IRemoteAccessEndpoint> holder;
  VncRemoteAccessEndpoint* endpoint = nullptr;
  std::unique_ptr<SignalJournal> heard;
};

}  // namespace service::testing
