#pragma once
// nsftp::Log: the helper's log, one line per event, on standard error ("-E")
// or to syslog. Callers never pass a password or key material.
//
// Thread rule: set the destination once at start, before any other thread;
// write() may then be called from any thread or forked child.
namespace nsftp {

class Log {
public:
  static void toStandardError(bool yes);
  // printf-style; a line end is added.
  static void write(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace nsftp
