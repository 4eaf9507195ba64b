/*
 * Shows a row or column of equal pages and brings one of them to rest in the window. Set-up fills
 * _pagePositions, the content position for each page, and the rest works from that table. Buttons,
 * the automatic cycle and a finished drag all go through LerpToPage, which only records a target;
 * OnUpdate then moves the content there frame by frame. _currentPage changes as soon as a glide is
 * ordered, while the indicator follows the page nearest to the content. The table has to be filled
 * before a page is set, and while it is empty page moves do nothing.
 */
#include "menus/levels_scroll_snap_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/engine.h"

namespace bl {

void LevelsScrollSnapRect::OnSetUp() {
  Log& log = engine().log();
  _scrollRectComponent = gameObject().GetComponent<UiScrollView>();
  _scrollRectRect = gameObject().GetComponent<UiRect>();
  if (!_scrollRectComponent || !_scrollRectRect || !_scrollRectComponent->content) {
    log.Write("LevelsScrollSnapRect on \"" + gameObject().name() +
              "\": needs a UiRect and a UiScrollView with content on its object; no pages");
    return;
  }
  _container = _scrollRectComponent->content;
  _pageCount = static_cast<int>(_container->gameObject().childCount());

  const bool h = _scrollRectComponent->horizontal;
  const bool v = _scrollRectComponent->vertical;
  if (h != v) {
    _horizontal = h;
  } else {
    _horizontal = true;
    log.Write("Confusing setting of horizontal/vertical direction. Default set to horizontal.");
  }

  _lerp = false;
  // The order matters: SetPage reads the table that SetPagePositions fills, and SetPageSelection
  // needs the icon list and the flag that InitPageSelection sets.
  SetPagePositions();
  SetPage(startingPage);
  InitPageSelection();
  if (_showPageSelection) SetPageSelection(_currentPage);

  // The handlers keep a Ref and test it on each click, so a click that finds no selector behind it
  // does nothing.
  Ref<LevelsScrollSnapRect> self(this);
  if (GameObject* next = nextButton.get()) {
    if (auto* button = next->GetComponent<UiButton>())
      button->AddListener([self] {
        if (LevelsScrollSnapRect* s = self.get()) s->LerpToPage(s->_currentPage + 1);
      });
  }
  if (GameObject* prev = prevButton.get()) {
    if (auto* button = prev->GetComponent<UiButton>())
      button->AddListener([self] {
        if (LevelsScrollSnapRect* s = self.get()) s->LerpToPage(s->_currentPage - 1);
      });
  }
}

void LevelsScrollSnapRect::SetPagePositions() {
  UiRect* window = _scrollRectRect.get();
  UiRect* content = _container.get();
  if (!window || !content) return;

  const Rect r = window->rect();
  // Whole units from here on, so every page sits on an integer position.
  const int s = static_cast<int>(_horizontal ? r.width : r.height);
  // A drag of a whole page or more is too long for a flick; OnEndDrag uses this limit to send it
  // to the nearest page.
  _fastSwipeThresholdMaxLimit = s;

  const int w = _horizontal ? _pageCount * s : 0;
  const int hgt = _horizontal ? 0 : _pageCount * s;
  content->sizeDelta = {static_cast<float>(w), static_cast<float>(hgt)};
  content->anchoredPosition = {static_cast<float>(w / 2), static_cast<float>(hgt / 2)};

  _pagePositions.clear();
  _pagePositions.reserve(static_cast<size_t>(_pageCount));
  GameObject& pages = content->gameObject();
  // Three pages in a window 800 wide give w = 2400 and page x of -800, 0 and 800. Stored negated,
  // the content positions are 800, 0 and -800: moving the content left brings in the later pages.
  // In a vertical layout y falls with the index, so the content moves up instead.
  for (int i = 0; i < _pageCount; ++i) {
    int x = 0, y = 0;
    if (_horizontal)
      x = s / 2 - w / 2 + i * s;
    else
      y = hgt / 2 - s / 2 - i * s;
    if (GameObject* page = pages.child(static_cast<size_t>(i)))
      if (auto* pageRect = page->GetComponent<UiRect>())
        pageRect->anchoredPosition = {static_cast<float>(x), static_cast<float>(y)};
    // Pushed even when the child has no UiRect, so that the table index stays the page index.
    _pagePositions.push_back({static_cast<float>(-x), static_cast<float>(-y)});
  }
}

int LevelsScrollSnapRect::ClampPage(int index) const {
  // std::clamp needs an upper bound no lower than the lower one, so there must be at least one
  // page; both callers return on an empty table first.
  return std::clamp(index, 0, _pageCount - 1);
}

// Jumps without a glide and leaves _lerp and the indicator alone, which is why OnSetUp clears the
// one before and paints the other after.
void LevelsScrollSnapRect::SetPage(int aPageIndex) {
  if (_pagePositions.empty() || !_container) return;
  const int page = ClampPage(aPageIndex);
  _container->anchoredPosition = _pagePositions[static_cast<size_t>(page)];
  _currentPage = page;
}

void LevelsScrollSnapRect::LerpToPage(int aPageIndex) {
  if (_pagePositions.empty()) return;
  const int page = ClampPage(aPageIndex);
  _lerpTo = _pagePositions[static_cast<size_t>(page)];
  _lerp = true;
  // Set now and not on arrival, so a second step during the glide counts on from the new page: two
  // quick NextScreen calls on page 0 end on page 2, if there is one.
  _currentPage = page;
}

void LevelsScrollSnapRect::InitPageSelection() {
  if (unselectedPage.empty()) {
    _showPageSelection = false;
    return;
  }
  _showPageSelection = !selectedPage.empty();
  if (!_showPageSelection) return;

  GameObject* icons = pageSelectionIcons.get();
  // Icon i stands for page i, so a differing count switches the whole indicator off.
  if (!icons || static_cast<int>(icons->childCount()) != _pageCount) {
    engine().log().Write(
        "Different count of pages and selection icons - will not show page selection");
    _showPageSelection = false;
    return;
  }
  // -1 matches no page, so the next SetPageSelection cannot take its early return and paints the
  // first icon.
  _previousPageSelectionIndex = -1;
  _pageSelectionImages.clear();
  _pageSelectionImages.reserve(icons->childCount());
  for (size_t i = 0; i < icons->childCount(); ++i) {
    UiImage* image = icons->child(i)->GetComponent<UiImage>();
    if (!image)
      engine().log().Write("Page selection icon at position " + std::to_string(i) +
                           " is missing Image component");
    _pageSelectionImages.emplace_back(image);  // an empty entry keeps the indices aligned
  }
}

void LevelsScrollSnapRect::SetPageSelection(int aPageIndex) {
  if (aPageIndex == _previousPageSelectionIndex) return;
  const int count = static_cast<int>(_pageSelectionImages.size());
  if (_previousPageSelectionIndex >= 0 && _previousPageSelectionIndex < count) {
    if (UiImage* old =
            _pageSelectionImages[static_cast<size_t>(_previousPageSelectionIndex)].get()) {
      old->sprite = unselectedPage;
      old->SetNativeSize();
    }
  }
  if (aPageIndex >= 0 && aPageIndex < count) {
    if (UiImage* now = _pageSelectionImages[static_cast<size_t>(aPageIndex)].get()) {
      now->sprite = selectedPage;
      now->SetNativeSize();
    }
  }
  _previousPageSelectionIndex = aPageIndex;
}

int LevelsScrollSnapRect::GetNearestPage() const {
  int best = _currentPage;
  UiRect* content = _container.get();
  if (!content) return best;
  const Vec2 p = content->anchoredPosition;
  // Squared distances give the same order without a root. With positions 800, 0 and -800 and the
  // content at -300 they are 1210000, 90000 and 250000, so page 1 wins. The strict comparison
  // gives a tie to the lower index.
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < _pagePositions.size(); ++i) {
    const float d = (p - _pagePositions[i]).SqrMagnitude();
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void LevelsScrollSnapRect::OnUpdate() {
  if (!_lerp) return;
  UiRect* content = _container.get();
  if (!content) {
    _lerp = false;
    return;
  }
  // Each frame covers a share of the remaining way: a fifth at the default rate of 10 and 0.02 s
  // per frame. The cap at 1 keeps a long frame, such as 0.2 s with a raw share of 2, from
  // overshooting.
  const float t = Clamp01(std::min(decelerationRate * engine().time().deltaTime(), 1.0f));
  Vec2 p = content->anchoredPosition;
  p = p + (_lerpTo - p) * t;
  // Moving by shares only approaches the target, so the glide ends within half a unit of it (0.25
  // is the square). The view's velocity is cleared too, or leftover scrolling could carry the
  // content off the page.
  if ((p - _lerpTo).SqrMagnitude() < 0.25f) {
    p = _lerpTo;
    _lerp = false;
    if (UiScrollView* view = _scrollRectComponent.get()) view->velocity = {};
  }
  content->anchoredPosition = p;
  if (_showPageSelection) SetPageSelection(GetNearestPage());
}

void LevelsScrollSnapRect::OnBeginDrag(const PointerEvent&) {
  // A glide still running would pull against the drag. Clearing _dragging makes the first OnDrag
  // record the start time and position.
  _lerp = false;
  _dragging = false;
}

void LevelsScrollSnapRect::OnDrag(const PointerEvent&) {
  if (!_dragging) {
    _dragging = true;
    _timeStamp = engine().time().realtimeSinceStartup();
    if (_container) _startPosition = _container->anchoredPosition;
    return;
  }
  if (_showPageSelection) SetPageSelection(GetNearestPage());
}

void LevelsScrollSnapRect::OnEndDrag(const PointerEvent&) {
  UiRect* content = _container.get();
  if (!content) return;
  const Vec2 p = content->anchoredPosition;
  // Positive means towards the next page on either axis: content moving left when horizontal, up
  // when vertical.
  const float d = _horizontal ? _startPosition.x - p.x : p.y - _startPosition.y;
  // Compared in single precision, as the threshold is given: a release exactly at the
  // threshold must not count as quicker than it.
  const float elapsed = static_cast<float>(engine().time().realtimeSinceStartup() - _timeStamp);
  const float distance = std::fabs(d);
  const bool fastSwipe = elapsed < fastSwipeThresholdTime &&
                         distance > static_cast<float>(fastSwipeThresholdDistance) &&
                         distance < static_cast<float>(_fastSwipeThresholdMaxLimit);
  // With a start at 0 and a release at -150 after 0.2 s in a window 800 wide, d is 150, above 100
  // and below 800, so the flick goes to the next page. The same move over 0.5 s goes to the
  // nearest page, here the one it started from. LerpToPage clamps a flick beyond either end.
  const int target = fastSwipe ? (d > 0 ? _currentPage + 1 : _currentPage - 1) : GetNearestPage();
  LerpToPage(target);
  _dragging = false;
}

void LevelsScrollSnapRect::NextScreen() { LerpToPage(_currentPage + 1); }
void LevelsScrollSnapRect::PreviousScreen() { LerpToPage(_currentPage - 1); }

Sequence LevelsScrollSnapRect::LoadNextScreenAutomatically() {
  // The icons count the pages; without the indicator there is nothing to cycle through.
  if (!_showPageSelection) co_return;
  Log& log = engine().log();
  const int icons = static_cast<int>(_pageSelectionImages.size());
  log.Write("_pageSelectionImages" + std::to_string(icons));
  co_await WaitReal(2);
  // The icon count equals the page count whenever the indicator is on. On the last page the index
  // is set to -1 so that the step in NextScreen lands on 0.
  if (_currentPage == icons - 1) {
    _currentPage = -1;
    NextScreen();
    log.Write("Pre" + std::to_string(_currentPage));
  } else {
    NextScreen();
    log.Write("Next" + std::to_string(_currentPage));
  }
  // Each run makes one step and then starts the next; the check at the top ends the chain once the
  // indicator is off.
  StartSequence("LoadNextScreenAutomatically", LoadNextScreenAutomatically());
}

}  // namespace bl
