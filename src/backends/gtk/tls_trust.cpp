#include "backends/gtk/tls_trust.hpp"

#include <gio/gio.h>

#include <string>
#include <utility>

namespace plomira::backends::gtk {

ExtraTrust::ExtraTrust(std::string_view pem) {
  static constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view end = "-----END CERTIFICATE-----";
  std::size_t pos = 0;
  while ((pos = pem.find(begin, pos)) != std::string_view::npos) {
    const std::size_t stop = pem.find(end, pos);
    if (stop == std::string_view::npos) break;
    const std::string block(pem.substr(pos, stop + end.size() - pos));
    pos = stop + end.size();
    // A block that does not parse is skipped; why does not matter.
    GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_pem(block.c_str(), -1, nullptr));
    if (certificate) anchors_.push_back(std::move(certificate));
  }
}

bool ExtraTrust::vouches_for(GTlsCertificate* peer, const char* address) const {
  if (!peer || !address || anchors_.empty()) return false;
  const GObjectPtr<GSocketConnectable> identity(g_network_address_parse_uri(address, 443, nullptr));
  if (!identity) return false;
  for (const auto& anchor : anchors_) {
    // Checks the chain up to the anchor, the validity period and the host name (or IP address).
    if (g_tls_certificate_verify(peer, identity.get(), anchor.get()) == 0) return true;
  }
  return false;
}

}  // namespace plomira::backends::gtk
