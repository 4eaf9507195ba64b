// Rectangle layout of UI objects on the 1920×1080 canvas.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Checks how UiRect turns anchors, pivot, position and size into a rectangle on the canvas. Each
// table case sets up one UiRect directly under a canvas and compares two results: canvasRect,
// measured from the canvas's lower left corner with y growing upwards, and rect, which has the
// same size but is measured from the element's own pivot. The later tests cover nested objects, a
// UiRect on the canvas object itself, and sizing an image to its sprite.
void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

struct LayoutCase {
  const char* name;
  // Applied to a newly added UiRect, so a case that leaves the anchors or the pivot alone relies
  // on their defaults, which are the centre.
  std::function<void(UiRect&)> setUp;
  Rect canvasRect;
  Rect localRect;
};

class UiRectLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(UiRectLayout, PlacesTheRectangleOnTheCanvas) {
  test::TestEngine eng;
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  UiRect& r = eng.CreateObject("Item", &canvas).AddComponent<UiRect>();
  GetParam().setUp(r);
  ExpectRect(r.canvasRect(), GetParam().canvasRect);
  ExpectRect(r.rect(), GetParam().localRect);
}

INSTANTIATE_TEST_SUITE_P(
    Anchoring, UiRectLayout,
    ::testing::Values(LayoutCase{"CentredFixedSize",
                                 [](UiRect& r) {
                                   // The pivot sits at the canvas centre (960, 540), so the corner
                                   // is at 960 - 100 = 860 and 540 - 50 = 490.
                                   r.Place({0, 0}, {200, 100});
                                 },
                                 {860, 490, 200, 100},
                                 {-100, -50, 200, 100}},
                      LayoutCase{"OffsetFromTheCentre",
                                 [](UiRect& r) {
                                   // The offset moves the pivot to (1060, 500); half the size less
                                   // gives (960, 450). The local rectangle does not depend on the
                                   // position.
                                   r.Place({100, -40}, {200, 100});
                                 },
                                 {960, 450, 200, 100},
                                 {-100, -50, 200, 100}},
                      LayoutCase{"StretchedOverTheParent",
                                 [](UiRect& r) { r.Fill(); },
                                 {0, 0, 1920, 1080},
                                 {-960, -540, 1920, 1080}},
                      LayoutCase{"LowerLeftCornerWithItsPivotThere",
                                 [](UiRect& r) {
                                   // With anchors and pivot in the same corner, the position is
                                   // the rectangle's own lower left corner, and the local
                                   // rectangle starts at 0.
                                   r.anchorMin = r.anchorMax = r.pivot = {0, 0};
                                   r.anchoredPosition = {10, 20};
                                   r.sizeDelta = {50, 60};
                                 },
                                 {10, 20, 50, 60},
                                 {0, 0, 50, 60}},
                      LayoutCase{"UpperRightCornerInset",
                                 [](UiRect& r) {
                                   // The pivot lands at (1910, 1070), and the whole size lies to
                                   // its left and below: 1910 - 100 = 1810 and 1070 - 50 = 1020.
                                   r.anchorMin = r.anchorMax = r.pivot = {1, 1};
                                   r.anchoredPosition = {-10, -10};
                                   r.sizeDelta = {100, 50};
                                 },
                                 {1810, 1020, 100, 50},
                                 {-100, -50, 100, 50}},
                      LayoutCase{"HorizontalStripWithMargins",
                                 [](UiRect& r) {
                                   r.anchorMin = {0, 0.5f};
                                   r.anchorMax = {1, 0.5f};
                                   // Where the anchors are apart, sizeDelta is added to the span
                                   // between them: 1920 - 40 = 1880 wide, which leaves 20 on each
                                   // side. Where they coincide, as for y, it is the size itself.
                                   r.sizeDelta = {-40, 80};
                                 },
                                 {20, 500, 1880, 80},
                                 {-940, -40, 1880, 80}},
                      LayoutCase{"OffCentrePivot",
                                 [](UiRect& r) {
                                   // A quarter of the width lies left of the pivot and three
                                   // quarters of the height below it: 960 - 25 = 935 and 540 - 30
                                   // = 510.
                                   r.pivot = {0.25f, 0.75f};
                                   r.sizeDelta = {100, 40};
                                 },
                                 {935, 510, 100, 40},
                                 {-25, -30, 100, 40}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(UiRectLayoutNesting, AChildIsLaidOutInItsParentsRectangle) {
  test::TestEngine eng;
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  GameObject& panel = eng.CreateObject("Panel", &canvas);
  panel.AddComponent<UiRect>().Place({100, 0}, {400, 300});
  UiRect& child = eng.CreateObject("Child", &panel).AddComponent<UiRect>();
  child.anchorMin = child.anchorMax = child.pivot = {0, 0};
  child.anchoredPosition = {10, 10};
  child.sizeDelta = {20, 20};
  // The panel's centre is (1060, 540), so its lower left corner is (860, 390); the child's offset
  // of 10 gives (870, 400).
  ExpectRect(child.canvasRect(), {870, 400, 20, 20});

  // Moving the parent moves the child with it.
  panel.GetComponent<UiRect>()->anchoredPosition = {0, 0};
  // No layout call stands between the change and this check, so canvasRect has to follow the
  // parent's current position.
  ExpectRect(child.canvasRect(), {770, 400, 20, 20});
}

TEST(UiRectLayoutNesting, GroupingObjectsWithoutARectAreSkipped) {
  test::TestEngine eng;
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  // This object has no UiRect, so the item below it must fill the nearest rectangle further up,
  // here the canvas.
  GameObject& group = eng.CreateObject("Group", &canvas);
  UiRect& r = eng.CreateObject("Item", &group).AddComponent<UiRect>();
  r.Fill();
  ExpectRect(r.canvasRect(), {0, 0, kCanvasWidth, kCanvasHeight});
}

TEST(UiRectLayoutNesting, TheCanvasObjectItselfCoversTheCanvas) {
  test::TestEngine eng;
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  UiRect& own = canvas.AddComponent<UiRect>();
  own.Place({300, 300}, {10, 10});  // ignored: a canvas is the whole screen
  ExpectRect(own.canvasRect(), {0, 0, kCanvasWidth, kCanvasHeight});
}

TEST(UiImageNativeSize, SizesTheRectangleToTheSpriteWhateverTheAnchors) {
  test::TestEngine eng;
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  GameObject& icon = eng.CreateObject("Icon", &canvas);
  UiRect& r = icon.AddComponent<UiRect>();
  UiImage& img = icon.AddComponent<UiImage>();
  img.sprite = {"star", {64, 48}};
  img.SetNativeSize();
  EXPECT_FLOAT_EQ(r.canvasRect().width, 64);
  EXPECT_FLOAT_EQ(r.canvasRect().height, 48);

  // The anchors now span 960 by 1080, so the same sprite needs a negative sizeDelta: 64 - 960 =
  // -896 and 48 - 1080 = -1032.
  r.anchorMin = {0, 0};
  r.anchorMax = {0.5f, 1};
  img.SetNativeSize();
  EXPECT_FLOAT_EQ(r.canvasRect().width, 64);
  EXPECT_FLOAT_EQ(r.canvasRect().height, 48);
}

TEST(UiImageNativeSize, WithoutARectLogsAnErrorAndChangesNothing) {
  test::TestEngine eng;
  // There is no UiRect to resize, so exactly one error is expected, and it must name the object.
  UiImage& img = eng.CreateObject("Loose").AddComponent<UiImage>();
  img.sprite = {"star", {64, 48}};
  img.SetNativeSize();
  EXPECT_EQ(eng.ErrorCount(), 1u);
  EXPECT_TRUE(eng.LogHas("Loose"));
}

}  // namespace
}  // namespace bl
