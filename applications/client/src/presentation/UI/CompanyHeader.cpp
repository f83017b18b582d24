#include "domainmodel/product/ProductVersion.h"
#include "service/DO_Repository.h"

#include "presentation/UI/CompanyHeader.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/WebLinks.h"

#include "UiTools/StyleSheets.h"
#include "UiTools/WebAddresses.h"
#include "UiTools/WidgetText.h"

#include <QPixmap>

namespace CompanyHeader {

const char* const cDefaultBackground = "#393a42";
const char* const cDefaultText = "#eaeaea";
const char* const cProductLine = "norvale Support 15.0";

Colours coloursFor(const std::string& background, const std::string& text)
{
  if (background == text) return {QString::fromLatin1(cDefaultBackground), QString::fromLatin1(cDefaultText)};
  return {QString::fromUtf8(background.data(), static_cast<qsizetype>(background.size())),
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))};
}

void apply(const Colours& colours, std::initializer_list<QWidget*> backgrounds, std::initializer_list<QWidget*> texts)
{
  for (QWidget* widget : backgrounds) tools::replaceBGColorInStyleSheet(widget, colours.background);
  for (QWidget* widget : texts) tools::replaceColorInStyleSheet(widget, colours.text);
}

void setName(ElidedLabel* label, const std::string& name)
{
  if (!label) return;
  if (!name.empty()) {
    tools::setText(label, name);
    return;
  }
  tools::clearText(label);
  label->setPixmap(QPixmap(QStringLiteral(":/shared/norvaleSupportLine.png")));
}

void setLogo(Label_w_Gravatar* label, const std::string& key, application::service::DO_Repository& repository)
{
  if (!label) return;
  ::service::ServiceRepository* services = repository.serviceRepo();
  label->setEmailAddress(key, services ? getS3BucketUrl(*services) : QString(), services,
                         tools::createLinkForDefaultCompanyImage());
}

QString versionText(application::service::DO_Repository& repository)
{
  const SmartPtr<application::dm::ProductVersion> version = repository.instanceOfProductVersion();
  if (!version) return QStringLiteral("*");
  return QString::fromStdString(version->fullVersion().asString());
}

}  // namespace CompanyHeader
