#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "ports/image.hpp"
#include "ports/image_decoder.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// An image the page holds by id.
struct ImageResource final : Resource {
  explicit ImageResource(std::shared_ptr<const ports::Image> i) : image(std::move(i)) {}
  std::shared_ptr<const ports::Image> image;
};

// Limits on what a page can make the shell decode or hold: 4096 by 4096 pixels (64 MiB of RGBA),
// and 32 MiB of encoded bytes.
inline constexpr std::size_t kMaxImagePixels = 4096 * 4096;
inline constexpr std::size_t kMaxEncodedImageBytes = 32 * 1024 * 1024;

// "plugin:image|...": images made from RGBA pixels, encoded bytes or a file, held in the resource
// table; their pixels and size.
class ImageModule final : public TableModule {
 public:
  ImageModule(ResourceTable& resources, const std::shared_ptr<ports::ImageDecoder>& decoder);
};

// An image as a page may pass it to any command: an image id, a file path, an array of encoded
// bytes, or {rgba, width, height}.
std::expected<std::shared_ptr<const ports::Image>, std::string> image_argument(
    const nlohmann::json& value, const ResourceTable& resources, ports::ImageDecoder& decoder);

}  // namespace plomira::shell
