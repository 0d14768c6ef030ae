/*
 * Turns each way a page can describe an image into a shared, immutable ports::Image: RGBA pixels
 * with a width and height, encoded bytes for the injected decoder, a file path, or an id already
 * in the resource table. The helpers enforce kMaxImagePixels and kMaxEncodedImageBytes before they
 * allocate or decode. Other modules use image_argument to accept any of these forms. ImageModule's
 * commands store new images in the resource table and return their ids, or read back the pixels
 * and size of a held image by id.
 */
#include "shell/modules/image_module.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/bridge/command_arguments.hpp"
#include "shell/modules/resources_module.hpp"

namespace plomira::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a JSON array of integers into bytes. The length is checked against limit before
// reserving, so an oversized array is refused without allocating. Any element that is not an
// integer from 0 to 255, such as 256, -1 or 1.5, fails the whole array.
std::expected<Bytes, std::string> byte_array(const nlohmann::json& value, std::string_view name,
                                             std::size_t limit) {
  if (!value.is_array())
    return std::unexpected("invalid type for argument \"" + std::string(name) + "\"");
  if (value.size() > limit)
    return std::unexpected("argument \"" + std::string(name) + "\" is larger than " +
                           std::to_string(limit) + " bytes");
  Bytes bytes;
  bytes.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_number_integer() || element.get<long long>() < 0 ||
        element.get<long long>() > 255)
      return std::unexpected("argument \"" + std::string(name) +
                             "\" must hold bytes (integers 0 to 255)");
    // The range check above guarantees the value fits in one byte.
    bytes.push_back(static_cast<std::uint8_t>(element.get<int>()));
  }
  return bytes;
}

std::expected<std::shared_ptr<const ports::Image>, std::string> decode(
    std::span<const std::uint8_t> bytes, ports::ImageDecoder& decoder) {
  if (bytes.size() > kMaxEncodedImageBytes)
    return std::unexpected("the image is larger than " + std::to_string(kMaxEncodedImageBytes) +
                           " bytes");
  // The pixel cap is handed to the decoder along with the bytes; any error text from the decoder
  // is returned unchanged.
  auto image = decoder.decode(bytes, kMaxImagePixels);
  if (!image) return std::unexpected(image.error());
  return std::make_shared<const ports::Image>(std::move(*image));
}

std::expected<std::shared_ptr<const ports::Image>, std::string> from_file(
    const std::string& path, ports::ImageDecoder& decoder) {
  std::error_code error;
  // The error_code overload keeps filesystem errors from throwing; a missing path and a directory
  // both get this message.
  if (!std::filesystem::is_regular_file(path, error))
    return std::unexpected("no image file at \"" + path + "\"");
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected("the image file \"" + path + "\" cannot be read");
  // The size is checked before the buffer is sized to it, so an oversized file is refused without
  // allocating.
  if (size > kMaxEncodedImageBytes)
    return std::unexpected("the image is larger than " + std::to_string(kMaxEncodedImageBytes) +
                           " bytes");
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A short read, such as a file that shrank after file_size, leaves the stream failed.
  if (!in) return std::unexpected("the image file \"" + path + "\" cannot be read");
  return decode(bytes, decoder);
}

std::expected<std::shared_ptr<const ports::Image>, std::string> from_rgba(
    const nlohmann::json& args) {
  const auto read =
      read_arguments(args, Required<std::uint32_t>{"width"}, Required<std::uint32_t>{"height"});
  if (!read) return std::unexpected(read.error());
  const auto [width, height] = *read;
  if (width == 0 || height == 0)
    return std::unexpected("an image needs a width and a height above 0");
  // Widening to size_t before multiplying keeps the product from wrapping in 32 bits: 65536 by
  // 65536 gives 4294967296, which the cap then refuses.
  const std::size_t pixels = std::size_t{width} * height;
  if (pixels > kMaxImagePixels)
    return std::unexpected("the image is larger than " + std::to_string(kMaxImagePixels) +
                           " pixels");
  if (!args.contains("rgba")) return std::unexpected("missing required argument \"rgba\"");
  // The byte limit here is the largest any image may need, four bytes per pixel at the cap; the
  // exact size for this image is checked next. For example, 2 by 3 pixels need exactly 24 bytes.
  auto rgba = byte_array(args["rgba"], "rgba", kMaxImagePixels * 4);
  if (!rgba) return std::unexpected(rgba.error());
  if (rgba->size() != pixels * 4)
    return std::unexpected("argument \"rgba\" holds " + std::to_string(rgba->size()) + " bytes; " +
                           std::to_string(width) + " by " + std::to_string(height) +
                           " pixels need " + std::to_string(pixels * 4));
  return std::make_shared<const ports::Image>(ports::Image{width, height, std::move(*rgba)});
}

}  // namespace

std::expected<std::shared_ptr<const ports::Image>, std::string> image_argument(
    const nlohmann::json& value, const ResourceTable& resources, ports::ImageDecoder& decoder) {
  // A number must convert to a ResourceId as a whole number, so 3.5 or -1 fails. It must also name
  // an ImageResource, and the image is returned as the same shared pointer the table holds.
  if (value.is_number()) {
    const auto rid = whole_number<ResourceId>(value);
    if (!rid) return std::unexpected("an image id must be a whole number from 0 to 4294967295");
    const auto held = resources.get<ImageResource>(*rid);
    if (!held) return std::unexpected(unknown_resource(*rid) + " as an image");
    return held->image;
  }
  if (value.is_string()) return from_file(value.get<std::string>(), decoder);
  if (value.is_array()) {
    // Errors from this array name it "icon", whichever command passed it.
    auto bytes = byte_array(value, "icon", kMaxEncodedImageBytes);
    if (!bytes) return std::unexpected(bytes.error());
    return decode(*bytes, decoder);
  }
  if (value.is_object()) return from_rgba(value);
  return std::unexpected(
      "an image is an image id, a file path, an array of bytes or {rgba, width, height}");
}

ImageModule::ImageModule(ResourceTable& resources,
                         const std::shared_ptr<ports::ImageDecoder>& decoder)
    : TableModule("image") {
  // hold adds the image to the table and answers with the new id; resources is captured by
  // reference, so the table must outlive the module's handlers.
  const auto hold = [&resources](std::shared_ptr<const ports::Image> image) -> CommandResult {
    return nlohmann::json(resources.add(std::make_shared<ImageResource>(std::move(image))));
  };
  // held reads "rid" and looks it up as an ImageResource, returning the image the table shares.
  const auto held = [&resources](const CommandCall& call)
      -> std::expected<std::shared_ptr<const ports::Image>, std::string> {
    const auto rid = argument<ResourceId>(call.args, "rid");
    if (!rid) return std::unexpected(rid.error());
    const auto image = resources.get<ImageResource>(*rid);
    if (!image) return std::unexpected(unknown_resource(*rid) + " as an image");
    return image->image;
  };

  on("new", [hold](const CommandCall& call) -> CommandResult {
    auto image = from_rgba(call.args);
    if (!image) return std::unexpected(image.error());
    return hold(std::move(*image));
  });
  // The handlers capture the decoder's shared_ptr by copy, which keeps the decoder alive as long
  // as they exist.
  on("from_bytes", [hold, decoder](const CommandCall& call) -> CommandResult {
    std::expected<std::shared_ptr<const ports::Image>, std::string> image;
    // Raw bytes that come with the call take precedence; only when there are none is the JSON
    // "bytes" array read. decode applies the encoded-size limit to both paths.
    if (!call.raw.empty()) {
      image = decode(call.raw, *decoder);
    } else {
      if (!call.args.is_object() || !call.args.contains("bytes"))
        return std::unexpected("missing required argument \"bytes\"");
      auto bytes = byte_array(call.args["bytes"], "bytes", kMaxEncodedImageBytes);
      if (!bytes) return std::unexpected(bytes.error());
      image = decode(*bytes, *decoder);
    }
    if (!image) return std::unexpected(image.error());
    return hold(std::move(*image));
  });
  on("from_path", [hold, decoder](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, Required<std::string>{"path"});
    if (!read) return std::unexpected(read.error());
    const auto& [path] = *read;
    auto image = from_file(path, *decoder);
    if (!image) return std::unexpected(image.error());
    return hold(std::move(*image));
  });
  on("rgba", [held](const CommandCall& call) -> CommandResult {
    const auto image = held(call);
    if (!image) return std::unexpected(image.error());
    // Kept as bytes; the bridge writes them as the array of numbers the page gets.
    return nlohmann::json::binary((*image)->rgba);
  });
  on("size", [held](const CommandCall& call) -> CommandResult {
    const auto image = held(call);
    if (!image) return std::unexpected(image.error());
    return nlohmann::json{{"width", (*image)->width}, {"height", (*image)->height}};
  });
}

}  // namespace plomira::shell
