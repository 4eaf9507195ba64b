/*
 * Stands in for an advert service by logging each request and keeping simple state for the display
 * to read. Show and hide calls first append to the log, then update a banner flag or the
 * interstitial count.
 */
#pragma once
// Local advert service. Nothing is fetched: every call is recorded in order, and the desktop
// shows placeholder banners and a short interstitial card from the visible state.
#include <string_view>
#include <vector>

namespace bl {

enum class AdvertCall {
  HideAllBanners,
  ShowTopBanner,
  ShowRectBannerBottomLeft,
  HideBottomLeftBanner,
  ShowInterstitial
};

constexpr std::string_view AdvertCallName(AdvertCall c) {
  switch (c) {
    case AdvertCall::HideAllBanners:
      return "HideAllBanners";
    case AdvertCall::ShowTopBanner:
      return "ShowTopBanner";
    case AdvertCall::ShowRectBannerBottomLeft:
      return "ShowRectBannerBottomLeft";
    case AdvertCall::HideBottomLeftBanner:
      return "HideBottomLeftBanner";
    case AdvertCall::ShowInterstitial:
      return "ShowInterstitial";
  }
  // Reached only by a value that matches no enumerator; a new enumerator needs its own case above.
  return "?";
}

class Adverts {
 public:
  // Clears both flags, whereas HideBottomLeftBanner leaves the top banner showing.
  void HideAllBanners() {
    record(AdvertCall::HideAllBanners);
    topBanner_ = false;
    bottomLeftBanner_ = false;
  }
  void ShowTopBanner() {
    record(AdvertCall::ShowTopBanner);
    topBanner_ = true;
  }
  void ShowRectBannerBottomLeft() {
    record(AdvertCall::ShowRectBannerBottomLeft);
    bottomLeftBanner_ = true;
  }
  void HideBottomLeftBanner() {
    record(AdvertCall::HideBottomLeftBanner);
    bottomLeftBanner_ = false;
  }
  // Interstitials are counted rather than flagged, so two calls give 2, while showing a banner
  // twice just leaves its flag true.
  void ShowInterstitial() {
    record(AdvertCall::ShowInterstitial);
    ++interstitials_;
  }

  const std::vector<AdvertCall>& calls() const { return calls_; }
  // Empties the log only; banner flags and the interstitial count carry on.
  void ClearCalls() { calls_.clear(); }
  bool topBannerVisible() const { return topBanner_; }
  bool bottomLeftBannerVisible() const { return bottomLeftBanner_; }
  int interstitialCount() const { return interstitials_; }

 private:
  void record(AdvertCall c) { calls_.push_back(c); }
  std::vector<AdvertCall> calls_;
  bool topBanner_ = false;
  bool bottomLeftBanner_ = false;
  int interstitials_ = 0;
};

}  // namespace bl
