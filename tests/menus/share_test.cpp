// Share buttons: the plain-text request handed to the operating system.
#include "menus/share.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

using Extras = std::vector<std::pair<std::string, std::string>>;

// Checks the recorded requests both before and after the frame, since the request is deferred.
TEST(ShareMyApp, TheChooserOffersTheStoreAddressWithTheTitleAsSubject) {
  test::TestEngine eng;
  auto& share = eng.CreateObject("ShareButton").AddComponent<ShareMyApp>();
  share.AndroidAppShare();
  EXPECT_TRUE(eng.recordedOs().shares().empty());  // sent at the end of the frame
  eng.RunFrame();
  // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an empty
  // list.
  ASSERT_EQ(eng.recordedOs().shares().size(), 1u);
  const ShareRequest& r = eng.recordedOs().shares()[0];
  EXPECT_EQ(r.action, intent::ACTION_SEND);
  EXPECT_EQ(r.type, "text/plain");
  // The trailing space and line break belong to the subject and are compared exactly.
  const std::string subject = std::string(BL_GAME_TITLE) + " \n";
  // Vectors compare by length and order too, so an added, missing or reordered extra fails the
  // test.
  const Extras expected{{std::string(intent::EXTRA_SUBJECT), subject},
                        {std::string(intent::EXTRA_TITLE), "TITLE"},
                        {std::string(intent::EXTRA_TEXT), BL_STORE_URL}};
  EXPECT_EQ(r.extras, expected);
  EXPECT_TRUE(r.useChooser);
  EXPECT_EQ(r.chooserTitle, "Share Via");
}

TEST(ShareMyApp, TwoPressesInOneFrameSendTwoRequests) {
  test::TestEngine eng;
  auto& share = eng.CreateObject("ShareButton").AddComponent<ShareMyApp>();
  // The second call comes while the first request is still waiting. Both must go out, with neither
  // replacing the other.
  share.AndroidAppShare();
  share.AndroidAppShare();
  eng.RunFrame();
  EXPECT_EQ(eng.recordedOs().shares().size(), 2u);
}

struct DirectCase {
  const char* objectName;
  const char* link;
};
class SocialMediaSharing : public ::testing::TestWithParam<DirectCase> {};

TEST_P(SocialMediaSharing, SendsTheObjectNameAndTheLinkAtOnceWithoutAChooser) {
  // The object's name doubles as the subject, so the case supplies it before the object is
  // created.
  const DirectCase c = GetParam();
  test::TestEngine eng;
  auto& share = eng.CreateObject(c.objectName).AddComponent<SocialMedia_Sharing>();
  share.AppstoreLink = c.link;
  share.ShareOnAllAppsInstalled();
  // No frame has run yet, which is what shows that this component sends at once, unlike
  // ShareMyApp.
  ASSERT_EQ(eng.recordedOs().shares().size(), 1u);
  const ShareRequest& r = eng.recordedOs().shares()[0];
  EXPECT_EQ(r.action, intent::ACTION_SEND);
  EXPECT_EQ(r.type, "text/plain");
  // Two extras here: this request carries no EXTRA_TITLE.
  const Extras expected{{std::string(intent::EXTRA_SUBJECT), c.objectName},
                        {std::string(intent::EXTRA_TEXT), c.link}};
  EXPECT_EQ(r.extras, expected);
  EXPECT_FALSE(r.useChooser);
}
// The second name contains spaces, which must reach the subject unchanged.
INSTANTIATE_TEST_SUITE_P(Links, SocialMediaSharing,
                         ::testing::Values(DirectCase{"ShareBtn", "https://busline.example/app"},
                                           DirectCase{"Share With Friends", ""}));

}  // namespace
}  // namespace bl
