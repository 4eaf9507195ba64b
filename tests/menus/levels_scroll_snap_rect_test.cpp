// The paged level selector: integer page layout, swipes, the glide, the indicator icons and
// the automatic advance.
#include "menus/levels_scroll_snap_rect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "runtime/ui_system.h"
#include "tests/support/engine_fixture.h"

// Counts heap allocations while a test holds the gate open (for the per-frame paths).
namespace {
std::atomic<bool> gCountAllocations{false};
// This runs on across tests and closing the gate does not clear it, so a test sets it to zero
// before opening the gate.
std::atomic<long> gAllocations{0};
}  // namespace

// The replacement pairs malloc with free, which GCC cannot see through the operator names.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  // malloc(0) may return null, which would look like exhausted memory here and throw, so an empty
  // request asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace bl {
namespace {

// The two native sizes differ, so a test can tell from an icon's rectangle which sprite it was
// last resized to.
const Sprite kSelected{"dot_on", {30, 30}};
const Sprite kUnselected{"dot_off", {20, 20}};

// What a test can vary about the selector. The defaults give three horizontal pages of 800 units,
// whose content positions are 800, 0 and -800; many expected figures below rest on them.
struct SelectorOptions {
  float windowWidth = 800;
  float windowHeight = 400;
  int pages = 3;
  bool horizontal = true;
  bool vertical = false;
  int startingPage = 0;
  int icons = -1;  // -1: one per page; 0: no icon row
  int iconWithoutImage = -1;
  bool selectedSprite = true;
  bool unselectedSprite = true;
  bool buttons = false;
};

// Builds one selector per test and keeps pointers to its parts. Each test chooses its own options,
// so nothing is created until it calls Build; before that the pointers are null and the helpers
// cannot be used.
class SelectorTest : public ::testing::Test {
 protected:
  test::TestEngine eng;
  GameObject* root = nullptr;
  UiRect* content = nullptr;
  UiScrollView* view = nullptr;
  LevelsScrollSnapRect* snap = nullptr;
  std::vector<GameObject*> iconObjects;
  UiButton* next = nullptr;
  UiButton* prev = nullptr;

  void Build(const SelectorOptions& o = {}) {
    GameObject& canvas = eng.CreateObject("Canvas");
    canvas.AddComponent<UiCanvas>();
    root = &eng.CreateObject("LevelScroll", &canvas);
    // The root stays inactive while its parts are added. The selector's set-up needs the starting
    // page, sprites, icon row and buttons, so these must be in place before the activation at the
    // end of Build.
    root->SetActive(false);
    root->AddComponent<UiRect>().Place({0, 0}, {o.windowWidth, o.windowHeight});
    view = &root->AddComponent<UiScrollView>();
    view->horizontal = o.horizontal;
    view->vertical = o.vertical;
    GameObject& c = eng.CreateObject("Content", root);
    content = &c.AddComponent<UiRect>();
    view->content = content;
    for (int i = 0; i < o.pages; ++i)
      eng.CreateObject("Page " + std::to_string(i), &c).AddComponent<UiRect>();

    snap = &root->AddComponent<LevelsScrollSnapRect>();
    snap->startingPage = o.startingPage;
    if (o.selectedSprite) snap->selectedPage = kSelected;
    if (o.unselectedSprite) snap->unselectedPage = kUnselected;
    const int icons = o.icons < 0 ? o.pages : o.icons;
    if (icons > 0) {
      GameObject& row = eng.CreateObject("Icons", &canvas);
      row.AddComponent<UiRect>().Place({0, -450}, {300, 40});  // below the pages, not over them
      for (int i = 0; i < icons; ++i) {
        GameObject& icon = eng.CreateObject("Icon " + std::to_string(i), &row);
        icon.AddComponent<UiRect>();
        // The chosen icon still gets its rectangle and its place in the row, so the icon count
        // matches the pages and just the image is missing.
        if (i != o.iconWithoutImage) icon.AddComponent<UiImage>();
        iconObjects.push_back(&icon);
      }
      snap->pageSelectionIcons = &row;
    }
    if (o.buttons) {
      GameObject& n = eng.CreateObject("Next", &canvas);
      next = &n.AddComponent<UiButton>();
      snap->nextButton = &n;
      GameObject& p = eng.CreateObject("Prev", &canvas);
      prev = &p.AddComponent<UiButton>();
      snap->prevButton = &p;
    }
    root->SetActive(true);
  }

  UiImage* Icon(int i) { return iconObjects[static_cast<size_t>(i)]->GetComponent<UiImage>(); }
  float PageX(int i) {
    return content->gameObject()
        .child(static_cast<size_t>(i))
        ->GetComponent<UiRect>()
        ->anchoredPosition.x;
  }
  float PageY(int i) {
    return content->gameObject()
        .child(static_cast<size_t>(i))
        ->GetComponent<UiRect>()
        ->anchoredPosition.y;
  }

  // A finger drag: the first movement records the start, the scroll view moves the content by
  // `delta`, and the finger lifts `frames` frames later.
  void Swipe(Vec2 delta, int frames) {
    snap->OnBeginDrag({});
    snap->OnDrag({});
    // The drag events passed here are empty, so the movement has to be applied to the content by
    // hand; the selector judges the swipe by the content's position.
    content->anchoredPosition += delta;
    eng.RunFrames(frames);
    snap->OnDrag({});
    snap->OnEndDrag({});
  }
  // 120 frames are two seconds. A one-page glide ends after 41 frames, and longer ones need only a
  // few more, because each frame covers a share of the gap that is left.
  void Settle() { eng.RunFrames(120); }
};

// ------------------------------------------------------------------------------------ layout

TEST_F(SelectorTest, AWindow801Point6UnitsWideLaysPagesOutOnWholeUnits) {
  Build({.windowWidth = 801.6f});
  EXPECT_EQ(snap->fastSwipeThresholdMaxLimit(), 801);
  // The width 801.6 is cut to 801, and three pages make 3 * 801 = 2403. Halves are whole numbers
  // too: 801 / 2 = 400 and 2403 / 2 = 1201, so page 1 lands on 400 + 801 - 1201 = 0.
  EXPECT_EQ(content->sizeDelta, (Vec2{2403, 0}));
  EXPECT_FLOAT_EQ(PageX(0), -801);  // 400 - 1201
  EXPECT_FLOAT_EQ(PageX(1), 0);
  EXPECT_FLOAT_EQ(PageX(2), 801);
  // A page comes into view when the content moves the opposite way, so each position is the page's
  // own offset with its sign turned.
  const std::vector<Vec2> expected{{801, 0}, {0, 0}, {-801, 0}};
  EXPECT_EQ(snap->pagePositions(), expected);
  EXPECT_EQ(content->anchoredPosition, (Vec2{801, 0}));  // page 0 shown
}

TEST_F(SelectorTest, VerticalPagesRunTopToBottom) {
  Build({.windowWidth = 300, .windowHeight = 800, .horizontal = false, .vertical = true});
  EXPECT_FALSE(snap->horizontal());
  EXPECT_EQ(content->sizeDelta, (Vec2{0, 2400}));
  // Upwards is positive, so the first page has the highest offset: 2400 / 2 - 400 = 800. The
  // content positions again have the opposite sign, and the window width of 300 plays no part.
  EXPECT_FLOAT_EQ(PageY(0), 800);
  EXPECT_FLOAT_EQ(PageY(2), -800);
  const std::vector<Vec2> expected{{0, -800}, {0, 0}, {0, 800}};
  EXPECT_EQ(snap->pagePositions(), expected);
}

struct AxisCase {
  bool horizontal, vertical, warns;
};
class SelectorAxisTest : public SelectorTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(SelectorAxisTest, BothOrNeitherAxisFallsBackToHorizontalWithOneWarning) {
  const AxisCase c = GetParam();
  Build({.horizontal = c.horizontal, .vertical = c.vertical});
  // Just the vertical-only case yields false; both flags or neither end up horizontal, like the
  // plain horizontal case.
  EXPECT_EQ(snap->horizontal(), c.horizontal || !c.vertical);
  EXPECT_EQ(eng.log().Count(
                "Confusing setting of horizontal/vertical direction. Default set to horizontal."),
            c.warns ? 1u : 0u);
}
INSTANTIATE_TEST_SUITE_P(Axes, SelectorAxisTest,
                         ::testing::Values(AxisCase{true, true, true}, AxisCase{false, false, true},
                                           AxisCase{true, false, false},
                                           AxisCase{false, true, false}));

TEST_F(SelectorTest, StartingPagePastTheEndShowsTheLastPageAndMarksTheLastIcon) {
  Build({.startingPage = 7});
  EXPECT_EQ(snap->currentPage(), 2);
  EXPECT_EQ(content->anchoredPosition, (Vec2{-800, 0}));
  EXPECT_EQ(Icon(2)->sprite, kSelected);
  EXPECT_TRUE(Icon(0)->sprite.empty());  // untouched until it has been selected once
}

// ------------------------------------------------------------------------------------ swipes

struct SwipeCase {
  const char* what;
  float startOffset;  // content moved off page 1 before the finger goes down
  float dx;
  int frames;  // 60 per second; the threshold is 0.3 s = 18 frames
  int expectedPage;
};
class SelectorSwipeTest : public SelectorTest, public ::testing::WithParamInterface<SwipeCase> {};

// Five pages of 800 at content positions 1600, 800, 0, -800, -1600; the finger starts on page 1.
TEST_P(SelectorSwipeTest, ReleaseGlidesToTheExpectedPage) {
  const SwipeCase c = GetParam();
  Build({.pages = 5, .startingPage = 1});
  // The content moves without a drag event, so page 1 remains the current page while the finger
  // starts from another place.
  content->anchoredPosition.x += c.startOffset;
  Swipe({c.dx, 0}, c.frames);
  EXPECT_TRUE(snap->lerping());
  EXPECT_EQ(snap->currentPage(), c.expectedPage) << c.what;
  Settle();
  EXPECT_EQ(content->anchoredPosition, snap->pagePositions()[c.expectedPage]) << c.what;
}
// A flick needs more than 100 units, less than a page of 800 and less than 0.3 s, with the limits
// themselves excluded. Otherwise the page nearest to the release point wins: 800 - 1700 = -900 is
// nearest to -800, page 3, and 800 - 300 = 500 is nearest to 800, page 1. The whole-page drag ends
// at 800 + 400 - 800 = 400, equally far from pages 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Swipes, SelectorSwipeTest,
    ::testing::Values(
        SwipeCase{"a quick 101-unit flick left moves one page on", 0, -101, 6, 2},
        SwipeCase{"a quick 101-unit flick right moves one page back", 0, 101, 6, 0},
        SwipeCase{"exactly 100 units is not a fast swipe", 0, -100, 6, 1},
        SwipeCase{"released after exactly the threshold time is not a fast swipe", 0, -300, 18, 1},
        SwipeCase{"released just inside the threshold time is one", 0, -300, 17, 2},
        // From halfway between pages 0 and 1 to halfway between 1 and 2: the lower page wins.
        SwipeCase{"a quick drag of exactly a whole page is not a fast swipe", 400, -800, 6, 1},
        SwipeCase{"a quick long drag settles on the nearest page, two pages on", 0, -1700, 6, 3},
        SwipeCase{"a slow short drag settles back", 0, -300, 60, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SelectorTest, AQuickFlickPastEitherEndGlidesBackToTheSamePage) {
  Build();
  Swipe({150, 0}, 3);  // toward page -1
  EXPECT_EQ(snap->currentPage(), 0);
  Settle();
  EXPECT_EQ(content->anchoredPosition, (Vec2{800, 0}));

  snap->SetPage(2);
  Swipe({-150, 0}, 3);  // past the last page
  EXPECT_EQ(snap->currentPage(), 2);
  Settle();
  EXPECT_EQ(content->anchoredPosition, (Vec2{-800, 0}));
}

TEST_F(SelectorTest, AFlickCountsFromThePageLastSettledNotTheNearest) {
  Build({.pages = 5, .startingPage = 1});
  // Dragged slowly most of the way to page 3, then flicked a little further.
  content->anchoredPosition = {-500, 0};
  // From -500 the swipe ends at -650, which is nearest to page 3 at -800. The current page is
  // still 1, though, and a flick goes one on from there, to page 2.
  Swipe({-150, 0}, 3);
  EXPECT_EQ(snap->currentPage(), 2);
}

TEST_F(SelectorTest, ContentStoppedHalfwaySettlesOnTheLowerPage) {
  Build();
  content->anchoredPosition = {400, 0};  // between page 0 (800) and page 1 (0)
  // The search goes by the content's position, not by the current page. Both pages are 400 away,
  // and a tie keeps the lower index.
  EXPECT_EQ(snap->GetNearestPage(), 0);
  snap->SetPage(1);
  Swipe({400, 0}, 60);  // from page 1 slowly to the halfway point
  EXPECT_EQ(snap->currentPage(), 0);
}

TEST_F(SelectorTest, BeginningADragStopsAGlideWhereItIs) {
  Build();
  snap->NextScreen();
  eng.RunFrames(3);
  const Vec2 midway = content->anchoredPosition;
  snap->OnBeginDrag({});
  EXPECT_FALSE(snap->lerping());
  eng.RunFrames(3);
  EXPECT_EQ(content->anchoredPosition, midway);
}

TEST_F(SelectorTest, DragsRoutedByTheUiReachTheSelectorBesideTheScrollView) {
  Build();
  // The callback runs an engine frame for the simulated finger, so game time passes during the
  // drag and the swipe gets a real duration.
  rt::UiSystem ui(eng.engine(), [this] { eng.RunFrame(); });
  const Vec2 centre{kCanvasWidth / 2, kCanvasHeight / 2};
  ui.Drag(centre, centre + Vec2{-200, 0}, 0.1);  // quick and short: one page on
  EXPECT_EQ(snap->currentPage(), 1);
  eng.RunSeconds(6);  // the scroll view's own inertia pulls against the glide for a while
  EXPECT_EQ(content->anchoredPosition, (Vec2{0, 0}));
  EXPECT_EQ(view->velocity, (Vec2{0, 0}));
}

// ------------------------------------------------------------------------------------- glide

TEST_F(SelectorTest, AOnePageGlideAt60FpsStopsAfter41FramesExactlyOnThePage) {
  Build();
  snap->NextScreen();
  eng.RunFrames(12);
  // The figures fit a gap that shrinks to five sixths in each frame: (5/6)^12 is about 0.112,
  // which leaves some 90 of the 800 units.
  EXPECT_NEAR(content->anchoredPosition.x, 800 * 0.112f, 1.0f);  // 89 % of the way
  // After 40 frames in all about 0.54 units are left, after 41 about 0.45. The glide ends between
  // the two and then sets the content exactly on the page, as steps of this kind would only creep
  // closer.
  eng.RunFrames(28);
  EXPECT_TRUE(snap->lerping());
  eng.RunFrame();
  EXPECT_FALSE(snap->lerping());
  EXPECT_EQ(content->anchoredPosition, (Vec2{0, 0}));
}

TEST_F(SelectorTest, TheIconChangesOnTheFirstFrameAnotherPageIsNearer) {
  Build();
  EXPECT_EQ(Icon(0)->sprite, kSelected);
  snap->NextScreen();
  eng.RunFrames(3);  // 58 % of the gap left: page 0 still nearest
  EXPECT_EQ(Icon(0)->sprite, kSelected);
  // About 386 units are left to page 1 and 414 lie behind, so page 1 becomes the nearest although
  // the glide goes on.
  eng.RunFrame();  // 48 %
  EXPECT_EQ(Icon(1)->sprite, kSelected);
  EXPECT_EQ(Icon(0)->sprite, kUnselected);
  EXPECT_TRUE(snap->lerping());
  // Resized to the sprites' native sizes.
  EXPECT_EQ(iconObjects[1]->GetComponent<UiRect>()->sizeDelta, kSelected.nativeSize);
  EXPECT_EQ(iconObjects[0]->GetComponent<UiRect>()->sizeDelta, kUnselected.nativeSize);
}

TEST_F(SelectorTest, TheIconFollowsTheFingerDuringADragBeforeTheRelease) {
  Build();
  snap->OnBeginDrag({});
  snap->OnDrag({});                      // the first movement only records the start
  content->anchoredPosition = {300, 0};  // page 1 (0) is now nearer than page 0 (800)
  EXPECT_EQ(Icon(0)->sprite, kSelected);
  snap->OnDrag({});
  EXPECT_EQ(Icon(1)->sprite, kSelected);
  EXPECT_EQ(Icon(0)->sprite, kUnselected);
  EXPECT_FALSE(snap->lerping());
}

TEST_F(SelectorTest, AGlideMakesNoProgressWhileTheTimeScaleIsZero) {
  Build();
  snap->NextScreen();
  eng.time().SetTimeScale(0);
  // The glide steps by scaled frame time, so at scale zero a step covers nothing and the glide
  // stays pending instead of ending.
  eng.RunFrames(30);
  EXPECT_EQ(content->anchoredPosition, (Vec2{800, 0}));
  EXPECT_TRUE(snap->lerping());
}

TEST_F(SelectorTest, NextPressedFiveTimesOnThreePagesEndsOnTheLastPage) {
  Build({.pages = 3, .buttons = true});
  // Each press goes on from the current page, which changes at the press and not on arrival. The
  // first two presses give pages 1 and 2, and the other three stay at 2.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(next->Click());
    eng.RunFrame();
  }
  EXPECT_EQ(snap->currentPage(), 2);
  Settle();
  EXPECT_EQ(content->anchoredPosition, (Vec2{-800, 0}));
  EXPECT_TRUE(prev->Click());
  EXPECT_EQ(snap->currentPage(), 1);
}

// --------------------------------------------------------------------------------- indicator

TEST_F(SelectorTest, AnIconRowOneShortOfThePagesDisablesTheIndicator) {
  Build({.pages = 3, .icons = 2});
  EXPECT_FALSE(snap->showingPageSelection());
  EXPECT_TRUE(eng.log().Contains(
      "Different count of pages and selection icons - will not show page selection"));
  snap->NextScreen();
  Settle();
  EXPECT_TRUE(Icon(0)->sprite.empty());
  EXPECT_TRUE(Icon(1)->sprite.empty());
}

// Hiding and warning are separate results: a wrong icon count with both sprites set hides the
// indicator and warns, while one lacking sprite hides it silently.
struct IndicatorCase {
  const char* what;
  int icons;  // -1: one per page
  bool selectedSprite, unselectedSprite;
  bool shows, warns;
};
class SelectorIndicatorTest : public SelectorTest,
                              public ::testing::WithParamInterface<IndicatorCase> {};

TEST_P(SelectorIndicatorTest, TheIndicatorNeedsBothSpritesAndOneIconPerPage) {
  const IndicatorCase c = GetParam();
  Build({.icons = c.icons,
         .selectedSprite = c.selectedSprite,
         .unselectedSprite = c.unselectedSprite});
  EXPECT_EQ(snap->showingPageSelection(), c.shows) << c.what;
  EXPECT_EQ(eng.LogHas("Different count of pages and selection icons"), c.warns) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Indicator, SelectorIndicatorTest,
    ::testing::Values(IndicatorCase{"complete", -1, true, true, true, false},
                      IndicatorCase{"no icon row", 0, true, true, false, true},
                      IndicatorCase{"one icon too many", 4, true, true, false, true},
                      IndicatorCase{"no unselected sprite", -1, true, false, false, false},
                      IndicatorCase{"no selected sprite", -1, false, true, false, false},
                      IndicatorCase{"no sprites and no row", 0, false, false, false, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(SelectorTest, AnIconWithoutAnImageWarnsAndOnlyLosesItsOwnHighlight) {
  Build({.pages = 3, .iconWithoutImage = 1});
  EXPECT_TRUE(eng.log().Contains("Page selection icon at position 1 is missing Image component"));
  EXPECT_TRUE(snap->showingPageSelection());
  // SetPage moves the content and SetPageSelection the highlight. Selecting page 1 finds no image
  // to light there but must still turn icon 0 off.
  snap->SetPage(1);
  snap->SetPageSelection(1);
  EXPECT_EQ(Icon(0)->sprite, kUnselected);
  snap->SetPage(2);
  snap->SetPageSelection(2);
  EXPECT_EQ(Icon(2)->sprite, kSelected);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// ---------------------------------------------------------------------------- auto advance

TEST_F(SelectorTest, TheAutomaticAdvanceStepsEveryTwoRealSecondsAndWrapsToTheFirstPage) {
  Build({.pages = 3});
  ASSERT_TRUE(
      snap->StartSequence("LoadNextScreenAutomatically", snap->LoadNextScreenAutomatically()));
  EXPECT_TRUE(eng.log().Contains("_pageSelectionImages3"));
  eng.time().SetTimeScale(0);  // real time: a paused game still cycles
  // The extra 0.02 s puts the checks just after the steps at 2, 4 and 6 seconds, so frame rounding
  // cannot leave them just before.
  eng.RunSeconds(2.02);
  EXPECT_TRUE(eng.log().Contains("Next1"));
  eng.RunSeconds(2);
  EXPECT_TRUE(eng.log().Contains("Next2"));
  eng.RunSeconds(2);
  EXPECT_TRUE(eng.log().Contains("Pre0"));
  EXPECT_EQ(snap->currentPage(), 0);
  EXPECT_EQ(snap->RunningSequenceCount("LoadNextScreenAutomatically"), 1);
}

TEST_F(SelectorTest, TheAutomaticAdvanceWithoutTheIndicatorEndsAtOnce) {
  Build({.icons = 0});
  eng.log().Clear();
  snap->StartSequence("LoadNextScreenAutomatically", snap->LoadNextScreenAutomatically());
  eng.RunSeconds(3);
  EXPECT_EQ(snap->currentPage(), 0);
  EXPECT_EQ(snap->RunningSequenceCount("LoadNextScreenAutomatically"), 0);
  EXPECT_FALSE(eng.LogHas("_pageSelectionImages"));
}

// ------------------------------------------------------------------------------- allocation

TEST_F(SelectorTest, TheNearestPageSearchTheGlideAndDragMovesAllocateNothing) {
  Build({.pages = 8});
  // What belongs to the first use, such as recording the drag's start, happens before the gate
  // opens; the measured part covers the repeated work.
  snap->LerpToPage(5);
  snap->OnBeginDrag({});
  snap->OnDrag({});
  content->anchoredPosition.x -= 30;
  gAllocations = 0;
  gCountAllocations = true;
  int nearest = 0;
  for (int i = 0; i < 50; ++i) nearest += snap->GetNearestPage();
  snap->OnDrag({});
  snap->LerpToPage(6);
  // OnUpdate is called directly, because a full engine frame could also count allocations made by
  // other parts.
  for (int i = 0; i < 50; ++i) snap->OnUpdate();
  // The gate closes before the checks, since the test framework may allocate in them.
  gCountAllocations = false;
  EXPECT_EQ(gAllocations.load(), 0);
  // Reading the sum keeps the compiler from dropping search calls whose results would otherwise go
  // unused.
  EXPECT_GE(nearest, 0);
}

}  // namespace
}  // namespace bl
