#include "backends/gtk/gdk_image_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "shell/image/gif_first_image.hpp"
#include "shell/image/image_input.hpp"

namespace plomira::backends::gtk {
namespace {

struct SizeCheck {
  std::size_t max_pixels;
  bool too_large = false;

  // Runs when the loader has read the image's header, before it makes any pixel buffer. An image
  // over the limit is given the size 0 by 0, which makes the loaders stop right there (a smaller
  // size would not: they decode at full size first and scale afterwards); it is refused
  // afterwards.
  void on_size_prepared(GdkPixbufLoader* loader, int width, int height) {
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > max_pixels) {
      too_large = true;
      gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
  }
};

}  // namespace

std::expected<ports::Image, std::string> GdkImageDecoder::decode(
    std::span<const std::uint8_t> bytes, std::size_t max_pixels) {
  if (bytes.empty()) return std::unexpected("the image has no bytes");
  // Only the loader of the format the header announces reads the bytes (left to guess, the image
  // library would also run its vector and text loaders, whose cost no pixel limit bounds), and
  // only the bytes the core lets through: a GIF's first picture, a BMP with all its data.
  const auto input = shell::image_input(bytes);
  if (!input) return std::unexpected(input.error());
  GErrorPtr error;
  const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(
      std::string(shell::image_format_name(input->format)).c_str(), out(error)));
  if (!loader)
    return std::unexpected("the image could not be decoded" +
                           (error ? std::string(": ") + error->message : std::string()));
  SizeCheck check{max_pixels};
  SignalConnections signals;  // after the loader: disconnected while it is still there
  signals.connect<&SizeCheck::on_size_prepared>(loader.get(), "size-prepared", check,
                                                "an image's size check");

  bool written =
      gdk_pixbuf_loader_write(loader.get(), input->bytes.data(), input->bytes.size(), out(error));
  if (written && input->add_gif_trailer)
    written = gdk_pixbuf_loader_write(loader.get(), &shell::kGifTrailer, 1, out(error));
  // Closed whether the write worked or not: a loader dropped open complains on standard error.
  if (written) {
    written = gdk_pixbuf_loader_close(loader.get(), out(error));
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  const std::string reason = error ? error->message : "";
  if (check.too_large)
    return std::unexpected("the image is larger than " + std::to_string(max_pixels) + " pixels");
  if (!written)
    return std::unexpected("the image could not be decoded" +
                           (reason.empty() ? "" : ": " + reason));

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!decoded) return std::unexpected("the image could not be decoded");
  // Every format comes out as 8-bit RGBA, rows packed.
  const GObjectPtr<GdkPixbuf> owned =
      gdk_pixbuf_get_has_alpha(decoded)
          ? GObjectPtr<GdkPixbuf>::retain(decoded)
          : GObjectPtr<GdkPixbuf>(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  GdkPixbuf* rgba = owned.get();
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4)
    return std::unexpected("the image has an unsupported pixel format");
  ports::Image image;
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
  return image;
}

}  // namespace plomira::backends::gtk
