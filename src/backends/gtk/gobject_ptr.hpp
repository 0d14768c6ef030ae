#pragma once
#include <glib-object.h>

#include <memory>
#include <utility>

// The owners of every reference the GTK layer keeps: nothing outside this file unrefs or frees.

namespace plomira::backends::gtk {

// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (the result of a *_new call that is not floating).
  explicit GObjectPtr(T* owned) : ptr_(owned) {}
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_) g_object_unref(ptr_);
  }

  // Adds a reference to an object the caller does not own.
  static GObjectPtr retain(T* borrowed) {
    if (borrowed) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() { *this = GObjectPtr(); }

 private:
  T* ptr_ = nullptr;
};

// Points at a GObject it does not own, and turns null when the object is finalized (or, for a
// widget, destroyed). It registers its own address with the object, so it stays where it is made.
template <class T>
class GObjectWeakPtr {
 public:
  GObjectWeakPtr() = default;
  explicit GObjectWeakPtr(T* object) { reset(object); }
  ~GObjectWeakPtr() { reset(nullptr); }
  GObjectWeakPtr(const GObjectWeakPtr&) = delete;
  GObjectWeakPtr& operator=(const GObjectWeakPtr&) = delete;

  void reset(T* object) {
    if (ptr_) g_object_remove_weak_pointer(G_OBJECT(ptr_), location());
    ptr_ = object;
    if (ptr_) g_object_add_weak_pointer(G_OBJECT(ptr_), location());
  }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  gpointer* location() { return reinterpret_cast<gpointer*>(&ptr_); }
  T* ptr_ = nullptr;
};

namespace detail {

template <auto release>
struct ReleaseWith {
  template <class T>
  void operator()(T* owned) const {
    release(owned);
  }
};

template <GType (*type)()>
struct FreeBoxed {
  void operator()(gpointer owned) const { g_boxed_free(type(), owned); }
};

}  // namespace detail

// Owns one reference to, or the allocation of, a GLib value that is not a GObject.
template <class T, auto release>
using GlibPtr = std::unique_ptr<T, detail::ReleaseWith<release>>;

using GBytesPtr = GlibPtr<GBytes, g_bytes_unref>;
using GUriPtr = GlibPtr<GUri, g_uri_unref>;
using GErrorPtr = GlibPtr<GError, g_error_free>;
using GListPtr = GlibPtr<GList, g_list_free>;  // the list's links, not what they point at
using GStrvPtr = GlibPtr<gchar*, g_strfreev>;
using GClosurePtr = GlibPtr<GClosure, g_closure_unref>;

// Owns a g_malloc'ed string or the like.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Owns a value of a boxed type named by its type function, such as the engine's user scripts
// (`BoxedPtr<WebKitUserScript, webkit_user_script_get_type>`).
template <class T, GType (*type)()>
using BoxedPtr = std::unique_ptr<T, detail::FreeBoxed<type>>;

// Lends an owner's slot to a C out-parameter for one call: `g_file_load(..., out(error))`. What the
// call leaves there is owned once the call's full expression ends.
template <class T, class Deleter>
class OutParam {
 public:
  explicit OutParam(std::unique_ptr<T, Deleter>& owner) : owner_(owner) { owner_.reset(); }
  ~OutParam() {
    if (raw_) owner_.reset(raw_);
  }
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  // NOLINTNEXTLINE(google-explicit-constructor): stands where the C call wants a T**.
  operator T**() { return &raw_; }

 private:
  std::unique_ptr<T, Deleter>& owner_;
  T* raw_ = nullptr;
};

template <class T, class Deleter>
OutParam<T, Deleter> out(std::unique_ptr<T, Deleter>& owner) {
  return OutParam<T, Deleter>(owner);
}

}  // namespace plomira::backends::gtk
