#pragma once
#include <functional>
#include <map>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace plomira::platform::gtk {

// The open windows by label. A window leaves the store when it is destroyed; when the last one
// goes, `on_empty` runs (the loop's exit request).
class WindowStore {
 public:
  explicit WindowStore(std::function<void()> on_empty) : on_empty_(std::move(on_empty)) {}
  WindowStore(const WindowStore&) = delete;
  WindowStore& operator=(const WindowStore&) = delete;

  void add(const std::string& label, GtkWindow* window);
  GtkWindow* find(const std::string& label) const;
  // Destroys every window without raising the exit request (the loop has already ended).
  void destroy_all();

 private:
  void remove(GtkWindow* window);

  std::map<std::string, GtkWindow*> windows_;
  std::function<void()> on_empty_;
  bool closing_all_ = false;
};

}  // namespace plomira::platform::gtk
