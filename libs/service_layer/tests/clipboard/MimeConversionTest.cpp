// The desktop clipboard's mapping between the peers' formats and MIME data.
#include "clipboard/unix/MimeConversion.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service::clipboard_unix;

std::string roundTrip(const std::string& format, const std::string& bytes, FormatList* listed = nullptr)
{
  QMimeData mime;
  putFormat(mime, format, bytes);
  if (listed != nullptr) *listed = formatsOf(mime);
  std::string back;
  EXPECT_TRUE(bytesOf(mime, format, back)) << format;
  return back;
}

TEST(MimeConversion, TextLosesItsZeroTowardsQtAndGetsItBackTowardsThePeer)
{
  FormatList listed;
  EXPECT_EQ(roundTrip("air:text", std::string("Grüße €\0", 12), &listed), std::string("Grüße €\0", 12));
  EXPECT_EQ(listed, FormatList{"air:text"});
  EXPECT_EQ(roundTrip("air:text", "no zero"), std::string("no zero\0", 8));
  QMimeData mime;
  putFormat(mime, "air:text", std::string("abc\0", 4));
  EXPECT_EQ(mime.text().toStdString(), "abc");
  EXPECT_EQ(mime.data(cTextMime).size(), 3);
}

TEST(MimeConversion, OtherFormatsCrossUnchanged)
{
  const std::string png("\x89PNG\r\n\x1a\n\0\1", 10);
  for (const auto& [format, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"air:html", "<p>x</p>"}, {"air:rtf", "{\\rtf1 x}"}, {"air:bitmap", png}}) {
    FormatList listed;
    EXPECT_EQ(roundTrip(format, bytes, &listed), bytes) << format;
    EXPECT_EQ(listed, FormatList{format});
  }
}

TEST(MimeConversion, AListOfOnlyFileUrisIsAFileListAndAnyOtherAUrl)
{
  FormatList listed;
  roundTrip("air:file list", "file:///tmp/a.txt\r\nfile:///tmp/b%20c\r\n", &listed);
  EXPECT_EQ(listed, FormatList{"air:file list"});
  roundTrip("air:file list", "file:///tmp/a.txt\r\nhttps://example.org/\r\n", &listed);
  EXPECT_EQ(listed, FormatList{"air:url"});
}

TEST(MimeConversion, AUriListKeepsItsValidUrlsAndStaysAsItIsTheSecondTime)
{
  // Comments, stray bytes and broken lines are dropped, so that a list the
  // peer gets back is written the same way again.
  const std::string odd = "# com\rhptt\n\xb0s://example.org/x\r\n=====f\r\nhttps://example.org/y\r\n";
  const std::string once = roundTrip("air:url", odd);
  EXPECT_EQ(roundTrip("air:url", once), once);
  EXPECT_NE(once.find("https://example.org/y"), std::string::npos);
  EXPECT_EQ(once.find("com"), std::string::npos);
}

TEST(MimeConversion, TheMarkerHasAMimeTypeOfItsOwn)
{
  const QStringList types = mimeTypesOf({"air:text", "air:file list", "air:url", "tirem:preserved", "x-own"});
  EXPECT_EQ(types, (QStringList{cPlainTextMime, cTextMime, cUriListMime, cPreservedMime}));
  EXPECT_EQ(formatOfMimeType(cPreservedMime), "tirem:preserved");
  EXPECT_EQ(formatOfMimeType("text/x-unknown"), "");
}

}  // namespace
