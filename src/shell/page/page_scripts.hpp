#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plomira::shell {

struct PageScriptSettings {
  std::string_view bridge_key;  // the per-run key, written into the planner's transport only
  std::string planner_origin;   // the frontend location's origin, as a page's location.origin
  std::string window_label;
  std::string webview_label;
  bool freeze_prototype = false;  // from the security section
  bool zoom_hotkeys = false;      // the window record's zoomHotkeysEnabled
  // The longest window.ipc text the relay hands over whole, and how much of the start of a longer
  // one it hands over instead (0: every text whole).
  std::size_t message_limit = 0;
  std::size_t message_head = 0;
};

// Which top-level documents a script goes into.
enum class ScriptAudience {
  every_page,
  planner_only,   // documents of the planner's origin: the transport with the key
  other_pages,    // every other document: the same transport without it
  planner_world,  // documents of the planner's origin, in the shell's own script world
};

struct PageScript {
  std::string source;
  ScriptAudience audience = ScriptAudience::every_page;
};

// The scripts pages get at document start in their top-level document, in the order they must
// run: the relay to the shell's message handler (the planner's, in the shell's own world), the raw
// message channel (window.ipc), the desktop flag and bridge object, the transport (one of two by
// audience), the window metadata, the core bundle, the event system, the facilities' scripts and
// keyboard zoom. Never log these: the planner's transport carries the bridge key.
std::vector<PageScript> page_scripts(const PageScriptSettings& settings);

}  // namespace plomira::shell
