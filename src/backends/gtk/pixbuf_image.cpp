/*
 * Turns an RGBA image into a square pixbuf of the requested size, wrapping a copy of the pixels
 * and scaling it bilinearly.
 */
#include "backends/gtk/pixbuf_image.hpp"

namespace plomira::backends::gtk {

GObjectPtr<GdkPixbuf> pixbuf_for(const ports::Image& image, int size) {
  // The pixel buffer must match the dimensions exactly: a 2x2 image needs 16 bytes.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return {};
  const GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  const GObjectPtr<GdkPixbuf> full(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width) * 4));
  // Non-square images are stretched to the square.
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_scale_simple(full.get(), size, size, GDK_INTERP_BILINEAR));
}

}  // namespace plomira::backends::gtk
