#pragma once
// The enumerations of a remote process's output and state: the channel of an
// output entry, and the printing and parsing by name of Qt's process state
// and exit status. All three travel by name ("StdOut", "Running",
// "NormalExit"); a value without a name prints as "unknown ChannelType id
// (7)" (or ProcessState, ExitStatus), and parsing takes one word that must
// be exactly a short name ("QProcess::Running" does not parse), else it
// sets the stream's fail state and leaves the value.
//
// The tables are filled before main runs and read-only afterwards; safe
// from any thread.
#include "EnumNameTable.h"

#include <QtCore/QProcess>

#include <cstdint>
#include <iosfwd>

enum ChannelType : std::int32_t {
  Input = 0,
  StdOut = 1,
  ErrOut = 2,
  DbgOut = 3,
};

extern const hx::EnumNameTable ChannelType2String;
extern const hx::EnumNameTable ProcessState2String;
extern const hx::EnumNameTable ExitStatus2String;

std::ostream& operator<<(std::ostream& os, ChannelType value);
std::istream& operator>>(std::istream& is, ChannelType& value);
std::ostream& operator<<(std::ostream& os, QProcess::ProcessState value);
std::istream& operator>>(std::istream& is, QProcess::ProcessState& value);
std::ostream& operator<<(std::ostream& os, QProcess::ExitStatus value);
std::istream& operator>>(std::istream& is, QProcess::ExitStatus& value);
