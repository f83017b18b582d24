#pragma once
// CompanyHeader: how the client's windows dress their dark header and
// footer for a company: the two guest-module colours (the defaults #393a42
// and #eaeaea when both are equal, empty ones included), the company name
// with the support-line picture in place of an empty name, the logo
// through the avatar store, and the product's version text of the footer.
// Shared by the main window and the summary window. Main thread only; null
// widgets are skipped.
#include <QString>

#include <initializer_list>
#include <string>

class ElidedLabel;
class Label_w_Gravatar;
class QWidget;

namespace application::service {
class DO_Repository;
}

namespace CompanyHeader {

extern const char* const cDefaultBackground;  // "#393a42"
extern const char* const cDefaultText;        // "#eaeaea"

struct Colours {
  QString background;
  QString text;
};

// The company's pair, or the defaults when the two texts are equal.
Colours coloursFor(const std::string& background, const std::string& text);

// Puts the background colour into the sheets of `backgrounds` and the text
// colour into those of `texts`.
void apply(const Colours& colours, std::initializer_list<QWidget*> backgrounds, std::initializer_list<QWidget*> texts);

// A non-empty name becomes the label's text; an empty one clears it and
// shows the support-line picture.
void setName(ElidedLabel* label, const std::string& name);

// The company picture under `key` in the avatar store, the default company
// picture while none is found.
void setLogo(Label_w_Gravatar* label, const std::string& key, application::service::DO_Repository& repository);

// The product's full version as the footer shows it ("*" for 0.0.0.0).
QString versionText(application::service::DO_Repository& repository);

// The product line of the footers.
extern const char* const cProductLine;  // "norvale Support 15.0"

}  // namespace CompanyHeader
