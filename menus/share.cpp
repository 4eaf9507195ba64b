/*
 * Builds plain-text send requests and hands them to the operating system's share service, one from
 * a sequence and one directly from the button call.
 */
#include "menus/share.h"

#include "platform/engine.h"
#include "platform/os.h"

namespace bl {

namespace {

ShareRequest PlainTextSend() {
  ShareRequest request;
  request.action = std::string(intent::ACTION_SEND);
  request.type = "text/plain";
  return request;
}

}  // namespace

void ShareMyApp::AndroidAppShare() { StartSequence("ShareAndroidText", ShareAndroidText()); }

Sequence ShareMyApp::ShareAndroidText() {
  // Waiting here lets the current frame finish before the request is built and sent.
  co_await EndOfFrame();
  ShareRequest request = PlainTextSend();
  request.PutExtra(std::string(intent::EXTRA_SUBJECT), subject);
  request.PutExtra(std::string(intent::EXTRA_TITLE), "TITLE");
  // The second text replaces the first: what is shared is the store address.
  request.PutExtra(std::string(intent::EXTRA_TEXT), subject);
  request.PutExtra(std::string(intent::EXTRA_TEXT), body);
  request.useChooser = true;
  request.chooserTitle = "Share Via";
  engine().os().Share(request);
}

void SocialMedia_Sharing::ShareOnAllAppsInstalled() {
  ShareRequest request = PlainTextSend();
  // The subject is the name of the object carrying this component, so renaming that object changes
  // what is shared.
  request.PutExtra(std::string(intent::EXTRA_SUBJECT), gameObject().name());
  request.PutExtra(std::string(intent::EXTRA_TEXT), AppstoreLink);
  engine().os().Share(request);
}

}  // namespace bl
