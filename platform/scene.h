#pragma once
// Scenes: named sets of objects, loaded by name or build position, single or additive.
// Loads requested during a frame take effect at the start of the next one, in request order.
#include <string>
#include <string_view>
#include <vector>

namespace bl {

class GameObject;

enum class LoadMode { Single, Additive };

class Scene {
 public:
  virtual ~Scene() = default;
  virtual const std::string& name() const = 0;
  // Creates an active object in this scene, at the top level or under `parent`.
  virtual GameObject& CreateObject(std::string name, GameObject* parent = nullptr) = 0;
  virtual std::vector<GameObject*> rootObjects() const = 0;
};

class SceneManager {
 public:
  virtual ~SceneManager() = default;
  virtual void LoadScene(std::string_view name, LoadMode mode = LoadMode::Single) = 0;
  virtual void LoadScene(int buildIndex) = 0;                 // single
  virtual int buildIndexOf(std::string_view name) const = 0;  // -1 when not in the build
  virtual std::vector<std::string> loadedSceneNames() const = 0;
  virtual bool loadPending() const = 0;
};

}  // namespace bl
