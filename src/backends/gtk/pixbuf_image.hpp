#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "ports/image.hpp"

namespace plomira::backends::gtk {

// An RGBA image scaled to a `size` by `size` pixbuf; none when the image is empty or its pixels
// do not fill it.
GObjectPtr<GdkPixbuf> pixbuf_for(const ports::Image& image, int size);

}  // namespace plomira::backends::gtk
