#pragma once
// tx::Configuration: the plain record of the tunnel client's options. The
// values here are the initial ones; tx::ConfigurationParser overwrites them
// and applies the options' own defaults (for example logLevel 2).
#include "ProxySettings.h"

#include <string>

namespace tx {

struct Configuration {
  bool help = false;
  bool cstdin = false;
  std::string listenAddress = "127.0.0.1";
  int listenPort = 0;
  bool portReuse = true;
  std::string destAddress;
  int destPort = 0;
  // Base URL of the HTTP(S) tunnel gateway, without a final slash.
  std::string gateway;
  int minPoll = 10;   // ms
  int maxPoll = 500;  // ms
  int fastSend = 50;  // ms
  bool dtuncon = false;
  bool dtundestcon = false;
  // 0 = Tcp (direct), 1 = NrvPost (HTTP(S) POST gateway)
  int backend = 0;
  ProxySettings proxySettings;
  std::string userAgent;
  long httpTimeout = 10000;  // ms
  bool curlDebug = false;
  int logLevel = 0;
  std::string logFile;
  // PEM file of the certificate authorities an https gateway is verified
  // against; empty: the system's.
  std::string caFile;
};

}  // namespace tx
