#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plomira::shell {

struct PageScriptSettings {
  std::string_view bridge_key;  // the per-run key, written into the transport script only
  std::string window_label;
  std::string webview_label;
  bool freeze_prototype = false;  // from the security section
  bool zoom_hotkeys = false;      // the window record's zoomHotkeysEnabled
};

// The scripts every page gets at document start in its top-level document, in the order they must
// run: the raw message channel (window.ipc), the desktop flag and bridge object, the transport,
// the window metadata, the core bundle, the event system, the facilities' scripts and keyboard
// zoom. Never log these: the transport carries the bridge key.
std::vector<std::string> page_scripts(const PageScriptSettings& settings);

}  // namespace plomira::shell
