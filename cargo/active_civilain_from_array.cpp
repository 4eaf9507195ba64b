/*
 * Hides the whole group, shows the figure whose index is stored, and moves the stored index on for
 * the next group that is set up.
 */
#include "cargo/active_civilain_from_array.h"

#include <string>

#include "platform/engine.h"
#include "shell/keys.h"

namespace bl {

void Active_Civilain_From_Array::OnSetUp() {
  for (const Ref<GameObject>& figure : Civilian)
    if (GameObject* o = figure.get()) o->SetActive(false);

  Store& store = engine().store();
  const int n = store.GetInt(keys::CivilianNo);
  if (n >= 0 && static_cast<size_t>(n) < Civilian.size()) {
    if (GameObject* o = Civilian[static_cast<size_t>(n)].get()) o->SetActive(true);
  } else {
    engine().log().Write("Active_Civilain_From_Array: stored CivilianNo " + std::to_string(n) +
                         " has no figure (" + std::to_string(Civilian.size()) +
                         " figures); none shown");
  }
  // Advances even when no figure was shown, so a bad index does not stick: 10 gives 11, while 11
  // or anything above gives 0.
  store.SetInt(keys::CivilianNo, n < kLastFigure ? n + 1 : 0);
}

}  // namespace bl
