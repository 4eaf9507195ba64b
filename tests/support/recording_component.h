/*
 * Provides components that tests attach to objects to see which hooks the engine calls and in what
 * order. Several components can write to one journal, and their labels tell the entries apart. The
 * test owns the journal, which must outlive the components, since even their destruction is
 * recorded.
 */
#pragma once
// A component that writes every hook it receives to a shared journal as "label.Hook", and can
// run a test-supplied action inside any hook.
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace bl::test {

using Journal = std::vector<std::string>;

// Hooks with an action go through Hook, which records first, so anything the action triggers
// appears after the entry that caused it. The counters rise even without a journal.
class RecordingComponent : public Component {
 public:
  RecordingComponent() = default;
  RecordingComponent(Journal* journal, std::string label, int setUpOrder = 0)
      : journal(journal), label(std::move(label)), order(setUpOrder) {}

  // May stay null; then nothing is recorded, but actions and counters still work.
  Journal* journal = nullptr;
  std::string label;
  int order = 0;
  // Optional actions, run after the hook is recorded.
  std::function<void()> onSetUp, onEnable, onDisable, onStart, onUpdate, onLateUpdate, onDestroyed;
  std::function<void(Collider&)> onTrigger;
  int updates = 0;
  int lateUpdates = 0;
  int guiPasses = 0;
  // Held as references that can be checked for validity, so a collider destroyed later does not
  // leave a dangling pointer.
  std::vector<Ref<Collider>> triggers;

  void OnSetUp() override { Hook("OnSetUp", onSetUp); }
  void OnEnable() override { Hook("OnEnable", onEnable); }
  void OnDisable() override { Hook("OnDisable", onDisable); }
  void OnStart() override { Hook("OnStart", onStart); }
  void OnUpdate() override {
    ++updates;
    Hook("OnUpdate", onUpdate);
  }
  void OnLateUpdate() override {
    ++lateUpdates;
    Hook("OnLateUpdate", onLateUpdate);
  }
  // Only counted and recorded; there is no action to run for this hook.
  void OnGui(Gui&) override {
    ++guiPasses;
    Record("OnGui");
  }
  void OnTriggerEntered(Collider& other) override {
    triggers.emplace_back(&other);
    Record("OnTriggerEntered");
    if (onTrigger) onTrigger(other);
  }
  void OnDestroyed() override { Hook("OnDestroyed", onDestroyed); }
  // Hands the constructor's value to the engine, so a test can choose where this component stands
  // in the set-up order.
  int SetUpOrder() const override { return order; }

 private:
  void Record(const char* hook) {
    if (journal) journal->push_back(label + "." + hook);
  }
  void Hook(const char* hook, const std::function<void()>& action) {
    Record(hook);
    // An empty std::function throws when called, so unset actions are skipped.
    if (action) action();
  }
};

// The same without per-frame hooks: never sits in the update lists.
class QuietComponent : public Component {
 public:
  // Overrides no update, late update or GUI hook, so a journal shared with it gets no entries from
  // it frame after frame.
  QuietComponent() = default;
  QuietComponent(Journal* journal, std::string label) : journal(journal), label(std::move(label)) {}
  Journal* journal = nullptr;
  std::string label;
  void OnSetUp() override { Record("OnSetUp"); }
  void OnEnable() override { Record("OnEnable"); }
  void OnDisable() override { Record("OnDisable"); }
  void OnStart() override { Record("OnStart"); }
  void OnDestroyed() override { Record("OnDestroyed"); }

 private:
  void Record(const char* hook) {
    if (journal) journal->push_back(label + "." + hook);
  }
};

}  // namespace bl::test
