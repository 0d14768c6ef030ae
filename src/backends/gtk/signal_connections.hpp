#pragma once
#include <glib-object.h>

#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "base/c_callback_guard.hpp"

// How the GTK layer listens to signals. A handler is a member function of the object it belongs to,
// called with the signal's arguments (the sending instance first, no user data):
//
//   gboolean GtkMenuBar::on_key_press(GtkWidget* window, GdkEventKey* event);
//   signals_.connect<&GtkMenuBar::on_key_press>(window, "key-press-event", *this, "a key press");
//
// Every call runs under base::guard_c_callback: whatever the handler throws ends as one line on
// standard error naming `where` (a string literal), and the signal gets the handler's result type
// value-initialised (FALSE: "not handled", GTK's own handling goes on; or nothing).

namespace plomira::backends::gtk {

class SignalConnections;

namespace detail {

// One connected handler: what its trampoline needs, and how to find it again.
struct SignalBinding {
  virtual ~SignalBinding() = default;
  std::string_view where;
  SignalConnections* owner = nullptr;  // null when the handler lives as long as its instance
  gpointer instance = nullptr;
  gulong id = 0;
};

template <class Self>
struct SignalBindingTo final : SignalBinding {
  Self* self = nullptr;
  std::unique_ptr<Self> owned;  // when the connection owns its object
};

template <class Handler, Handler handler>
struct SignalTrampoline;

template <class Self, class Result, class... Args, Result (Self::*handler)(Args...)>
struct SignalTrampoline<Result (Self::*)(Args...), handler> {
  using Object = Self;
  static Result call(Args... args, gpointer data) noexcept {
    auto& binding = *static_cast<SignalBindingTo<Self>*>(data);
    if constexpr (std::is_void_v<Result>) {
      base::guard_c_callback(binding.where, [&] { (binding.self->*handler)(args...); });
    } else {
      return base::guard_c_callback(
          binding.where, [&] { return (binding.self->*handler)(args...); }, Result{});
    }
  }
};

// Connects the trampoline of `handler` with `binding` as its data. The binding goes when the
// handler does: disconnected, or its instance destroyed.
gulong connect_binding(gpointer instance, const char* signal, GCallback trampoline,
                       std::unique_ptr<SignalBinding> binding, GConnectFlags flags);

template <auto handler>
gulong connect(
    gpointer instance, const char* signal,
    std::unique_ptr<SignalBindingTo<typename SignalTrampoline<decltype(handler), handler>::Object>>
        binding,
    std::string_view where, SignalConnections* owner, GConnectFlags flags) {
  binding->where = where;
  binding->owner = owner;
  return connect_binding(
      instance, signal,
      reinterpret_cast<GCallback>(&SignalTrampoline<decltype(handler), handler>::call),
      std::move(binding), flags);
}

}  // namespace detail

// Connects `handler` for as long as `instance` lives, for an object that lives at least as long
// (what the instance owns, or what outlives every window).
template <auto handler, class Self>
void connect_for_life(gpointer instance, const char* signal, Self& self, std::string_view where,
                      GConnectFlags flags = {}) {
  auto binding = std::make_unique<detail::SignalBindingTo<Self>>();
  binding->self = &self;
  detail::connect<handler>(instance, signal, std::move(binding), where, nullptr, flags);
}

// The same with an object the connection owns: the instance keeps it until it goes.
template <auto handler, class Self>
void connect_for_life(gpointer instance, const char* signal, std::unique_ptr<Self> self,
                      std::string_view where, GConnectFlags flags = {}) {
  auto binding = std::make_unique<detail::SignalBindingTo<Self>>();
  binding->self = self.get();
  binding->owned = std::move(self);
  detail::connect<handler>(instance, signal, std::move(binding), where, nullptr, flags);
}

// The handlers one object connected to instances that may outlive it: whatever is still
// connected when it goes is disconnected then. Used on the thread its instances live on (for
// widgets, the main thread).
class SignalConnections {
 public:
  SignalConnections() = default;
  ~SignalConnections() { disconnect_all(); }
  SignalConnections(const SignalConnections&) = delete;
  SignalConnections& operator=(const SignalConnections&) = delete;

  template <auto handler, class Self>
  void connect(gpointer instance, const char* signal, Self& self, std::string_view where,
               GConnectFlags flags = {}) {
    auto binding = std::make_unique<detail::SignalBindingTo<Self>>();
    binding->self = &self;
    detail::connect<handler>(instance, signal, std::move(binding), where, this, flags);
  }

  // The same with an object the connection owns: it goes with the handler.
  template <auto handler, class Self>
  void connect(gpointer instance, const char* signal, std::unique_ptr<Self> self,
               std::string_view where, GConnectFlags flags = {}) {
    auto binding = std::make_unique<detail::SignalBindingTo<Self>>();
    binding->self = self.get();
    binding->owned = std::move(self);
    detail::connect<handler>(instance, signal, std::move(binding), where, this, flags);
  }

  void disconnect_all();

 private:
  friend gulong detail::connect_binding(gpointer, const char*, GCallback,
                                        std::unique_ptr<detail::SignalBinding>, GConnectFlags);
  static void on_invalidated(gpointer binding, GClosure* closure);

  std::unordered_set<detail::SignalBinding*> connected_;
};

}  // namespace plomira::backends::gtk
