// A paste on one computer of content held on the other, across the
// program's loopback binary channel: the offer by reference, the render
// job's stream and the bytes on the pasting computer's clipboard.
#include "block_device/support/StreamTesting.h"
#include "support/ClipboardTesting.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service::testing;
using block_device::testing::patternBytes;

TEST(ClipboardEndToEnd, APasteFetchesTheOtherComputersFormatOverTheChannel)
{
  MemoryClipboardSeam seam;
  LoopbackServers servers(clipboardTypes());
  ASSERT_TRUE(servers.connect());
  {
    const std::string big = patternBytes((1 << 20) + 3, 21);
    SmartPtr<ClipboardServer> holder(new ClipboardServer(servers.home.get(), "Content"));
    holder->setClipboardData({{"air:text", bytes(big)}, {"air:html", bytes("<b>x</b>")}});
    SmartPtr<ClipboardServer> system(new ClipboardServer(servers.client.get(), "SystemClipboard"));
    auto* memory = dynamic_cast<MemoryClipboard*>(system->systemClipboard().get());
    ASSERT_NE(memory, nullptr);
    system->setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
    EXPECT_EQ(memory->formats(), (FormatList{"air:text", "air:html", "tirem:preserved"}));
    const std::optional<std::string> pasted = memory->applicationPastes("air:text");
    ASSERT_TRUE(pasted);
    EXPECT_TRUE(*pasted == big) << pasted->size();
    EXPECT_EQ(memory->applicationPastes("air:html"), std::optional<std::string>("<b>x</b>"));
    EXPECT_EQ(system->renderJob()->getLastError(), hx::NoError);
  }
  servers.disconnect();
}

}  // namespace
