// Opening addresses, sharing and quitting, headless and through the system launcher.
#include "runtime/os_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/log.h"
#include "tests/runtime/store_test_util.h"

namespace bl::rt {
namespace {

struct UrlCase {
  std::string url;
  bool openable;
};

TEST(OsUrlRule, OnlyHttpHttpsAndMailtoAreOpened) {
  // The scheme is matched in any letter case, but a bare scheme is not enough, and a control
  // character refuses an otherwise good address. The last case needs its explicit length: 20
  // visible characters plus the zero byte make 21, and without it the string would end before that
  // byte and be openable.
  const std::vector<UrlCase> cases = {
      {"https://busline.example/store/busline", true},
      {"http://busline.example", true},
      {"mailto:support@busline.example", true},
      {"HTTPS://busline.example", true},
      {"MailTo:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"market://details?id=x", false},
      {"smb://share/x", false},
      {"/usr/bin/xterm", false},
      {"--help", false},
      {"https", false},
      {"https:", false},
      {"", false},
      {"xhttps://example.com", false},
      {"https://example.com/\nfile:///etc/passwd", false},
      {std::string("https://example.com/\0x", 21), false},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.url;
}

TEST(RecordingOsServices, RecordsWhatIsOpenedAndLogsWhatIsRefused) {
  Log log;
  RecordingOsServices os(log);
  EXPECT_TRUE(os.OpenUrl("https://busline.example/more"));
  EXPECT_FALSE(os.OpenUrl("file:///home/me/.ssh/id_rsa"));
  EXPECT_EQ(os.openedUrls(), std::vector<std::string>{"https://busline.example/more"});
  EXPECT_EQ(os.refusedUrls(), std::vector<std::string>{"file:///home/me/.ssh/id_rsa"});
  // One line for two calls: only the refusal is logged.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("refused to open \"file:///home/me/.ssh/id_rsa\""),
            std::string::npos);
}

TEST(RecordingOsServices, RecordsSharesAndQuit) {
  Log log;
  RecordingOsServices os(log);
  ShareRequest r;
  r.action = std::string(intent::ACTION_SEND);
  r.PutExtra(std::string(intent::EXTRA_TEXT), "Play this");
  os.Share(r);
  ASSERT_EQ(os.shares().size(), 1u);
  EXPECT_EQ(*os.shares()[0].Extra(intent::EXTRA_TEXT), "Play this");
  EXPECT_FALSE(os.quitRequested());
  os.Quit();
  EXPECT_TRUE(os.quitRequested());
}

// A stand-in launcher that writes its arguments, one per line, to a file.
class SystemOsServicesTest : public ::testing::Test {
 protected:
  SystemOsServicesTest() {
    launcher = dir.path() + "/launcher";
    out = dir.path() + "/args";
    // The script prints the number of arguments first, then each on its own line. It writes to a
    // temporary name and renames it, so once the awaited file exists its content is complete.
    test::WriteFile(launcher, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + out +
                                  ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
    // Without the execute bit the system could not start the script.
    chmod(launcher.c_str(), 0755);
  }
  // The launcher runs as its own process and may finish after OpenUrl has returned, so this polls
  // for its file, for at least 400 times 5 ms, or two seconds, before giving up.
  std::string WaitForArgs() {
    for (int i = 0; i < 400 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return test::ReadFile(out);
  }
  test::TempDir dir;
  std::string launcher, out;
  Log log;
};

TEST_F(SystemOsServicesTest, AnAddressReachesTheLauncherAsOneUntouchedArgument) {
  SystemOsServices os(log, launcher);
  // Holds command substitution in both forms, separators, a pipe, quotes and spaces. A shell
  // reading it would create the file `pwned` or split the text into several arguments.
  const std::string url =
      "https://busline.example/?q=$(touch " + dir.path() + "/pwned)&x=`id`;echo hi|cat 'a b'";
  EXPECT_TRUE(os.OpenUrl(url));
  // The leading 1 is the argument count, so the address arrived whole and nothing was passed
  // beside it.
  EXPECT_EQ(WaitForArgs(), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned"));
  EXPECT_EQ(os.openedUrls(), std::vector<std::string>{url});
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SystemOsServicesTest, ARefusedAddressNeverStartsTheLauncher) {
  SystemOsServices os(log, launcher);
  EXPECT_FALSE(os.OpenUrl("file:///etc/passwd"));
  // Gives a launcher started by mistake time to leave its file; checking at once could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SystemOsServicesTest, AMissingLauncherIsLoggedNotFatal) {
  SystemOsServices os(log, dir.path() + "/no-such-launcher");
  // A failed start must come back to the caller as false, not just show up in the log.
  EXPECT_FALSE(os.OpenUrl("https://busline.example"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("could not start"), std::string::npos) << log.lines()[0];
}

TEST_F(SystemOsServicesTest, ShareRecordsAndCallsTheDesktopsHook) {
  SystemOsServices os(log, launcher);
  os.Share({});  // no hook yet: recorded only
  std::string copied;
  // The hook reads the text without checking that it is there, so it is set only after the empty
  // request above has been shared.
  os.SetShareHook([&](const ShareRequest& r) { copied = *r.Extra(intent::EXTRA_TEXT); });
  ShareRequest r;
  r.PutExtra(std::string(intent::EXTRA_TEXT), "Drive the bus");
  os.Share(r);
  EXPECT_EQ(copied, "Drive the bus");
  // Two, because the request shared before the hook was set is recorded as well.
  EXPECT_EQ(os.shares().size(), 2u);
  os.Quit();
  EXPECT_TRUE(os.quitRequested());
}

}  // namespace
}  // namespace bl::rt
