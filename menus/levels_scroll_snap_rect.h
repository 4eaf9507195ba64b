#pragma once
// Turns the scroll view on its object into a paged selector: the content's direct children are
// the pages; on release the content glides to a whole page. A quick short flick moves exactly
// one page from where the selector last settled, anything else settles on the nearest page.
// Optional next/previous buttons and a row of indicator icons (one per page).
//
// Hooks:
//   OnSetUp   lays the pages out once (the page size is the window's width or height truncated
//             to whole units), shows startingPage, wires the buttons and the indicator.
//   OnUpdate  advances a glide; the content's pointer drags arrive as the drag hooks.
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/sequence.h"
#include "platform/ui.h"

namespace bl {

class LevelsScrollSnapRect : public Component {
 public:
  int startingPage = 0;
  float fastSwipeThresholdTime = 0.3f;  // seconds of real time
  int fastSwipeThresholdDistance = 100;
  float decelerationRate = 10;
  Ref<GameObject> prevButton;  // optional, a UiButton on it
  Ref<GameObject> nextButton;
  Sprite unselectedPage;  // optional (empty = not set)
  Sprite selectedPage;
  Ref<GameObject> pageSelectionIcons;  // optional; its direct children are the icons

  void OnSetUp() override;
  void OnUpdate() override;
  bool AcceptsPointer() const override { return true; }
  void OnBeginDrag(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnEndDrag(const PointerEvent& e) override;

  void SetPagePositions();
  void SetPage(int aPageIndex);
  void LerpToPage(int aPageIndex);
  void InitPageSelection();
  void SetPageSelection(int aPageIndex);
  int GetNearestPage() const;
  void NextScreen();
  void PreviousScreen();
  // Advances a page every 2 s of real time, wrapping from the last icon's page to the first;
  // restarts itself. Nothing in the selector starts it.
  Sequence LoadNextScreenAutomatically();

  // Read-only views for the owning menu and tests.
  int currentPage() const { return _currentPage; }
  int pageCount() const { return _pageCount; }
  bool horizontal() const { return _horizontal; }
  bool lerping() const { return _lerp; }
  bool showingPageSelection() const { return _showPageSelection; }
  int fastSwipeThresholdMaxLimit() const { return _fastSwipeThresholdMaxLimit; }
  const std::vector<Vec2>& pagePositions() const { return _pagePositions; }

 private:
  int _fastSwipeThresholdMaxLimit = 0;
  Ref<UiScrollView> _scrollRectComponent;
  Ref<UiRect> _scrollRectRect;
  Ref<UiRect> _container;
  bool _horizontal = true;
  int _pageCount = 0;
  int _currentPage = 0;
  bool _lerp = false;
  Vec2 _lerpTo{};
  std::vector<Vec2> _pagePositions;
  bool _dragging = false;
  double _timeStamp = 0;  // real seconds; a double so long sessions keep precision
  Vec2 _startPosition{};
  bool _showPageSelection = false;
  int _previousPageSelectionIndex = -1;
  std::vector<Ref<UiImage>> _pageSelectionImages;

  int ClampPage(int index) const;
};

}  // namespace bl
