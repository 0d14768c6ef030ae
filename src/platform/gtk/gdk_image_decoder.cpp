#include "platform/gtk/gdk_image_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace plomira::platform::gtk {
namespace {

struct SizeCheck {
  std::size_t max_pixels;
  bool too_large = false;
};

// Runs when the loader has read the image's header, before it makes any pixel buffer. An image
// over the limit is given the size 0 by 0, which makes the loaders stop right there (a smaller
// size would not: they decode at full size first and scale afterwards); it is refused afterwards.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (width <= 0 || height <= 0 ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > check->max_pixels) {
    check->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

struct LoaderDeleter {
  void operator()(GdkPixbufLoader* loader) const {
    gdk_pixbuf_loader_close(loader, nullptr);  // harmless when already closed
    g_object_unref(loader);
  }
};

}  // namespace

std::expected<shell::Image, std::string> GdkImageDecoder::decode(
    std::span<const std::uint8_t> bytes, std::size_t max_pixels) {
  if (bytes.empty()) return std::unexpected("the image has no bytes");
  std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new());
  SizeCheck check{max_pixels};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &check);

  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error) &&
                       gdk_pixbuf_loader_close(loader.get(), &error);
  std::string reason = error ? error->message : "";
  if (error) g_error_free(error);
  if (check.too_large)
    return std::unexpected("the image is larger than " + std::to_string(max_pixels) + " pixels");
  if (!written)
    return std::unexpected("the image could not be decoded" +
                           (reason.empty() ? "" : ": " + reason));

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!decoded) return std::unexpected("the image could not be decoded");
  // Every format comes out as 8-bit RGBA, rows packed.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(decoded)
                        ? GDK_PIXBUF(g_object_ref(decoded))
                        : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4) {
    if (rgba) g_object_unref(rgba);
    return std::unexpected("the image has an unsupported pixel format");
  }
  shell::Image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const guint8* from = pixels + static_cast<std::size_t>(row) * stride;
    std::copy(from, from + std::size_t{image.width} * 4,
              image.rgba.begin() + std::size_t{row} * image.width * 4);
  }
  g_object_unref(rgba);
  return image;
}

}  // namespace plomira::platform::gtk
