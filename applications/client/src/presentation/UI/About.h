#pragma once
// About: the About boxes of both editions, built on the common information
// dialog: the title "Über norvale", the edition's line and "Version" with
// the product's full version ("*" for 0.0.0.0). Each call opens a box of
// its own and returns without waiting. Main thread only.
class QWidget;

namespace application::service {
class DO_Repository;
}

namespace About {

// The remote host's box.
void show(QWidget* parent, application::service::DO_Repository& repository);
// The customer module's box.
void showAdhoc(QWidget* parent, application::service::DO_Repository& repository);

}  // namespace About
