#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "backends/gtk/gobject_ptr.hpp"

typedef struct _GTlsCertificate GTlsCertificate;

namespace plomira::backends::gtk {

// The extra certificate authorities a test or demo build trusts besides the system store. The web
// engine has no call to add a trust anchor, so a page whose certificate the system store refuses
// is checked here, and allowed only when one of these authorities vouches for its chain and the
// certificate names the page's host. Touches no toolkit state.
class ExtraTrust {
 public:
  // Every certificate in `pem`; empty when there is none (production builds).
  explicit ExtraTrust(std::string_view pem);
  bool empty() const { return anchors_.empty(); }
  // True when `peer` chains to one of the anchors, is valid now and names the host of `address`.
  bool vouches_for(GTlsCertificate* peer, const char* address) const;

 private:
  std::vector<GObjectPtr<GTlsCertificate>> anchors_;
};

}  // namespace plomira::backends::gtk
