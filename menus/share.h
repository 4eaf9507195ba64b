#pragma once
// Share buttons: a plain-text "send" request for the operating system's share service.
// ShareMyApp asks for an app chooser titled "Share Via" at the end of the frame;
// SocialMedia_Sharing hands its request over at once, without a chooser.
#include <string>

#include "platform/object.h"
#include "platform/sequence.h"

namespace bl {

class ShareMyApp : public Component {
 public:
  void AndroidAppShare();
  Sequence ShareAndroidText();

 private:
  // The game's title and store address are build settings.
  std::string subject = std::string(BL_GAME_TITLE) + " \n";
  std::string body = BL_STORE_URL;
};

class SocialMedia_Sharing : public Component {
 public:
  std::string AppstoreLink;
  void ShareOnAllAppsInstalled();
};

}  // namespace bl
