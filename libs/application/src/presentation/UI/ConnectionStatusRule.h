#pragma once
// ConnectionStatusRule: how the connection status areas (the settings
// pages' status row and the step strip's status line) follow the
// connection wish. One update takes the wish's current state and error,
// whether the server link is connected, the error the area remembers and
// the status text it holds, and gives the picture to show, the text to show
// and what the area holds afterwards. The areas differ only in their texts,
// which each passes as a table.
//
// The remembered error survives updates: once an offline state with an
// error, a state that needs the user or a connecting state without internet
// set it, every later connecting update shows the first remembered error
// instead of the busy picture; only online with the server link clears it.
//
// Plain values without state; update and the texts on any thread, present
// on the main thread (widgets).
#include "ErrorID.h"
#include "domainmodel/values/ModelEnumerations.h"

#include <QString>

#include <boost/function.hpp>

class QLabel;
class QPixmap;

namespace application::dm {
class DesiredConnection;
}

class ConnectionStatusRule {
public:
  enum Picture { NoPicture, OnlinePicture, BusyPicture, OfflinePicture };

  struct Texts {
    QString connecting;   // the held text after a reset ("Verbindungsaufbau ...")
    QString success;      // shown online with the server link
    QString registering;  // shown online before the server link
    boost::function<QString(hx::ErrorID)> message;
  };

  struct Input {
    application::dm::CurrentOnlineState state;
    hx::ErrorID error;
    bool serverLinked;
    hx::ErrorID remembered;
    QString statusText;
  };

  struct Outcome {
    bool changes = false;  // false: a state outside the four, nothing changes
    Picture picture = NoPicture;
    QString shown;  // what the status label shows now
    hx::ErrorID remembered = hx::NoError;
    QString statusText;  // what the area holds for the next update
    bool succeeded = false;  // online with the server link
  };

  static Outcome update(const Input& input, const Texts& texts);
  // Puts the outcome's picture (scaled into the icon label) and shown text
  // into the two labels; nothing for an outcome without changes.
  static void present(const Outcome& outcome, QLabel* icon, QLabel* text, const QPixmap* online,
                      const QPixmap* busy, const QPixmap* offline);

  // An area's whole update on the main thread: the wish's state and error
  // with the server link's flag, through update, into the area's held
  // error and text and onto its two labels. Nothing without a wish.
  struct Area {
    QLabel* icon;
    QLabel* text;
    const QPixmap* online;
    const QPixmap* busy;
    const QPixmap* offline;
    hx::ErrorID& remembered;
    QString& statusText;
  };
  static void follow(const application::dm::DesiredConnection* wish, bool serverLinked, const Texts& texts,
                     const Area& area);

  // The settings pages' message for a connection error, translated in
  // `context`; links are anchors of tools::link to "open proxy auth" and
  // "open maintenance url".
  static QString settingsMessage(const char* context, hx::ErrorID error);
  // The settings pages' table in `context`.
  static Texts settingsTexts(const char* context);

  // The step strip's message for a connection error, translated in
  // `context`; links are anchors of tools::link to "open config", "open
  // proxy auth" and "OPEN_MAINTENANCE_URL"; an error without a message of
  // its own is named in the support message.
  static QString stripMessage(const char* context, hx::ErrorID error);
  // The step strip's table in `context`.
  static Texts stripTexts(const char* context);
};
