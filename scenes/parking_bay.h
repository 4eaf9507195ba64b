#pragma once
// The marked bay that ends a parking level: won when the bus stands in it, every wheel inside
// the lines, below 1 km/h, for a second; then the finish sequence of the bus runs as at a finish
// line. Hits on the way are the cones' and kerbs' business ("Col" volumes).
#include "platform/object.h"

namespace bl::scenes {

class ParkingBay : public Component {
 public:
  float widthM = 4.2f;    // between the side lines
  float lengthM = 15.0f;  // between the end lines
  float holdS = 1.0f;
  float slowKmh = 1.0f;

  void OnUpdate() override;
  // Every wheel of the level's bus inside the lines now.
  bool BusInside() const;
  float insideSeconds() const { return inside_; }
  bool won() const { return won_; }

 private:
  float inside_ = 0;
  bool won_ = false;
};

}  // namespace bl::scenes
