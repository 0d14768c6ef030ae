/*
 * Exposes the shell's menu tree to the page. Menu nodes live in the shared resource table as
 * MenuResource entries, and commands address them by resource id, optionally with a kind that must
 * match. The constructor builds the default application menu and binds each command name to a
 * member function. Reader factories such as container() and leaf() wrap held() with kind checks,
 * so read_arguments can check a node together with the other arguments. Edits refresh the host
 * through changed(), shown menus are size-checked first, and reference() keeps one id per node
 * through the rids_ cache.
 */
#include "shell/modules/menu_module.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "shell/bridge/command_arguments.hpp"
#include "shell/menu/default_menu.hpp"
#include "shell/modules/image_module.hpp"
#include "shell/modules/resources_module.hpp"

namespace plomira::shell {
namespace {

std::string article_kind(ports::MenuKind kind) {
  return "a " + std::string(ports::kind_name(kind));
}

// A reference to a menu object as pages write it, [rid, kind], {rid, kind} or a bare rid, as
// {rid, kind}.
nlohmann::json reference_object(const nlohmann::json& value) {
  // An object passes through unchanged, kind and all. Any other value, including an empty array,
  // becomes {rid: value}, which the later rid read refuses unless it is a number. For example, [5,
  // "check"] gives {rid: 5, kind: "check"}.
  if (value.is_object()) return value;
  nlohmann::json ref = nlohmann::json::object();
  if (value.is_array() && !value.empty()) {
    ref["rid"] = value[0];
    if (value.size() > 1) ref["kind"] = value[1];
  } else {
    ref["rid"] = value;
  }
  return ref;
}

std::expected<std::size_t, std::string> position_argument(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("position"))
    return std::unexpected("missing required argument \"position\"");
  // Every value that whole_number<std::size_t> refuses gets the same message; whether the position
  // fits the menu is left to the insert or remove call.
  const auto position = whole_number<std::size_t>(args["position"]);
  if (!position)
    return std::unexpected("argument \"position\" must be a whole number of 0 or more");
  return *position;
}

// The kind of a new menu object.
std::expected<ports::MenuKind, std::string> kind_argument(const nlohmann::json& args) {
  const auto text = argument<std::string>(args, "kind");
  if (!text) return std::unexpected(text.error());
  const auto kind = ports::kind_named(*text);
  if (!kind) return std::unexpected("unknown menu kind \"" + *text + "\"");
  return *kind;
}

// The options of a new menu object: absent gives none.
std::expected<nlohmann::json, std::string> options_argument(const nlohmann::json& args) {
  // An absent "options" gives an empty object; an "options" that is present but null is not an
  // object and is refused.
  nlohmann::json options = args.value("options", nlohmann::json::object());
  if (!options.is_object()) return std::unexpected("invalid type for argument \"options\"");
  return options;
}

// A shortcut: absent or null gives none.
std::expected<std::optional<ports::Accelerator>, std::string> accelerator_argument(
    const nlohmann::json& args) {
  // The outer expected carries a type error and the inner optional is empty when there is no text.
  // Only text that is present reaches parse_accelerator, and its error is returned unchanged.
  const auto text = Optional<std::string>{"accelerator"}(args);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<ports::Accelerator>();
  auto accelerator = ports::parse_accelerator(**text);
  if (!accelerator) return std::unexpected(accelerator.error());
  return std::optional<ports::Accelerator>(*accelerator);
}

// Where a pop-up menu opens, {x, y} or [x, y] from the window's content origin: absent or null
// gives the pointer's place.
std::expected<std::optional<ports::MenuHost::Point>, std::string> popup_point(
    const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("at") || args["at"].is_null())
    return std::optional<ports::MenuHost::Point>();
  const auto& value = args["at"];
  // A two-element array is read by position and an object by its x and y keys. Anything else
  // leaves both values null, so the number check below fails. [10, 20] and {x: 10, y: 20} give the
  // same point.
  const bool pair = value.is_array() && value.size() == 2;
  const auto x = pair                ? value[0]
                 : value.is_object() ? value.value("x", nlohmann::json())
                                     : nlohmann::json();
  const auto y = pair                ? value[1]
                 : value.is_object() ? value.value("y", nlohmann::json())
                                     : nlohmann::json();
  if (!x.is_number() || !y.is_number())
    return std::unexpected("argument \"at\" must be {x, y} or [x, y]");
  const double px = x.get<double>(), py = y.get<double>();
  // NaN, infinity and any coordinate farther than kMaxPopupOffset from the origin in either
  // direction are refused; negative values within that range pass.
  if (!std::isfinite(px) || !std::isfinite(py) || std::abs(px) > kMaxPopupOffset ||
      std::abs(py) > kMaxPopupOffset)
    return std::unexpected("argument \"at\" is off the window by too far");
  return ports::MenuHost::Point{px, py};
}

}  // namespace

MenuModule::MenuModule(Setup setup)
    : TableModule("menu"),
      resources_(setup.resources),
      decoder_(std::move(setup.decoder)),
      process_name_(std::move(setup.process_name)),
      about_(std::move(setup.about)),
      main_window_(std::move(setup.main_window)) {
  // windows_menu_ and help_menu_ are looked up in the built menu by their fixed ids, and
  // find_item's result is stored as is, so either stays empty if the id is absent.
  app_menu_ = build_default_menu(ids_, process_name_, about_);
  windows_menu_ = ports::find_item(*app_menu_, kWindowSubmenuId);
  help_menu_ = ports::find_item(*app_menu_, kHelpSubmenuId);

  using Command = CommandResult (MenuModule::*)(const CommandCall&);
  // The name-to-method table is static; the two names ending in _for_nsapp map onto
  // set_as_windows_menu and set_as_help_menu.
  static constexpr std::pair<std::string_view, Command> kCommands[] = {
      {"new", &MenuModule::new_object},
      {"create_default", &MenuModule::create_default},
      {"append", &MenuModule::append},
      {"prepend", &MenuModule::prepend},
      {"insert", &MenuModule::insert},
      {"remove", &MenuModule::remove},
      {"remove_at", &MenuModule::remove_at},
      {"items", &MenuModule::items},
      {"get", &MenuModule::get},
      {"popup", &MenuModule::popup},
      {"set_as_app_menu", &MenuModule::set_as_app_menu},
      {"set_as_window_menu", &MenuModule::set_as_window_menu},
      {"set_as_windows_menu_for_nsapp", &MenuModule::set_as_windows_menu},
      {"set_as_help_menu_for_nsapp", &MenuModule::set_as_help_menu},
      {"text", &MenuModule::text},
      {"set_text", &MenuModule::set_text},
      {"is_enabled", &MenuModule::is_enabled},
      {"set_enabled", &MenuModule::set_enabled},
      {"set_accelerator", &MenuModule::set_accelerator},
      {"is_checked", &MenuModule::is_checked},
      {"set_checked", &MenuModule::set_checked},
      {"set_icon", &MenuModule::set_icon},
  };
  // Each handler captures this, so the module must outlive the table entries that call it.
  for (const auto& [name, command] : kCommands)
    on(std::string(name),
       [this, command](const CommandCall& call) { return (this->*command)(call); });
}

// The object a command names must be of a certain sort.

MenuModule::Reader<std::shared_ptr<ports::MenuNode>> MenuModule::menu_object(
    std::string_view member) const {
  // Reads the reference from args[member], in any form reference_object accepts; held() treats the
  // member "rid" as the args object itself being the reference.
  return [this, member](const nlohmann::json& args) { return held(args, member); };
}

MenuModule::Reader<std::shared_ptr<ports::MenuNode>> MenuModule::whole_menu(
    std::string_view refusal) const {
  // The caller supplies the refusal text, so each of its users reports its own wording; both
  // callers pass string literals, which outlive the captured view.
  return [this, refusal](const nlohmann::json& args) -> NodeResult {
    auto node = held(args);
    if (node && (*node)->kind != ports::MenuKind::menu)
      return std::unexpected(std::string(refusal));
    return node;
  };
}

MenuModule::Reader<std::shared_ptr<ports::MenuNode>> MenuModule::leaf_or_submenu() const {
  return [this](const nlohmann::json& args) -> NodeResult {
    auto node = held(args);
    // Submenus pass this check because they carry text and state; only a whole Menu is refused.
    if (node && (*node)->kind == ports::MenuKind::menu)
      return std::unexpected("a Menu has no text, state or shortcut");
    return node;
  };
}

MenuModule::Reader<std::shared_ptr<ports::MenuNode>> MenuModule::leaf() const {
  return [this](const nlohmann::json& args) -> NodeResult {
    auto node = leaf_or_submenu()(args);
    // Once the Menu check above has passed, any container left is a Submenu, and it is refused
    // here.
    if (node && (*node)->is_container()) return std::unexpected("a Submenu has no shortcut");
    return node;
  };
}

MenuModule::Reader<std::shared_ptr<ports::MenuNode>> MenuModule::of_kind(
    ports::MenuKind kind) const {
  return [this, kind](const nlohmann::json& args) -> NodeResult {
    auto node = held(args);
    if (node && (*node)->kind != kind)
      return std::unexpected("resource id " + std::to_string(args.value("rid", 0u)) + " is not " +
                             article_kind(kind));
    return node;
  };
}

MenuModule::Reader<std::shared_ptr<ports::MenuNode>> MenuModule::container() const {
  return [this](const nlohmann::json& args) -> NodeResult {
    auto node = held(args);
    if (node && !(*node)->is_container())
      return std::unexpected("only a Menu or a Submenu holds items");
    return node;
  };
}

// One reference or a list of them: [rid, kind], {rid, kind} or a bare rid.
MenuModule::Reader<std::vector<std::shared_ptr<ports::MenuNode>>> MenuModule::item_list() const {
  return [this](const nlohmann::json& args)
             -> std::expected<std::vector<std::shared_ptr<ports::MenuNode>>, std::string> {
    if (!args.is_object() || !args.contains("items"))
      return std::unexpected("missing required argument \"items\"");
    const auto& value = args["items"];
    // One reference and a list of them are told apart by the first element. [3, "menu"] is one
    // reference, while [[3, "menu"], [4, "check"]] or [{rid: 3}] is a list, and a bare 7 or an
    // empty array is also one reference. A list of bare numbers such as [3, 4] reads as one [rid,
    // kind] reference, and fails because 4 is no kind name.
    const bool one =
        !value.is_array() || value.empty() || !(value[0].is_array() || value[0].is_object());
    std::vector<std::shared_ptr<ports::MenuNode>> nodes;
    for (const auto& reference : one ? nlohmann::json::array({value}) : value) {
      auto node = held(reference_object(reference));
      // The first bad reference fails the whole list, before anything is inserted.
      if (!node) return std::unexpected(node.error());
      nodes.push_back(std::move(*node));
    }
    return nodes;
  };
}

// An item's icon: absent or null gives none.
MenuModule::Reader<std::shared_ptr<const ports::Image>> MenuModule::icon_image() const {
  return [this](const nlohmann::json& args)
             -> std::expected<std::shared_ptr<const ports::Image>, std::string> {
    // Any other value goes through image_argument, so an icon can be an image id, a path, encoded
    // bytes or RGBA pixels.
    if (!args.is_object() || !args.contains("icon") || args["icon"].is_null())
      return std::shared_ptr<const ports::Image>();
    return image_argument(args["icon"], resources_, *decoder_);
  };
}

// Building menus.

CommandResult MenuModule::new_object(const CommandCall& call) {
  auto node = create(call.args);
  if (!node) return std::unexpected(node.error());
  // reference() gives [rid, id, kind], but the page gets only [rid, kind] here.
  const nlohmann::json ref = reference(*node);
  return nlohmann::json::array({ref[0], ref[1]});
}

CommandResult MenuModule::create_default(const CommandCall&) {
  // Each call builds a fresh default menu, separate from the one made in the constructor, and
  // registers it under a new id.
  const nlohmann::json ref = reference(build_default_menu(ids_, process_name_, about_));
  return nlohmann::json::array({ref[0], ref[1]});
}

CommandResult MenuModule::add_items(ports::MenuNode& target,
                                    const std::vector<std::shared_ptr<ports::MenuNode>>& items,
                                    std::size_t position) {
  // A copy of the item list is taken first, so that a failed size check can roll the batch back.
  const auto before = target.items;
  for (const auto& item : items) {
    // position advances after each insert, so a batch keeps its order: inserting [a, b] at 1 puts
    // a at 1 and b at 2.
    if (auto inserted = ports::insert_item(target, item, position++); !inserted)
      return std::unexpected(inserted.error());
  }
  // A menu on screen is drawn and searched entry by entry: it must stay small.
  if (auto fits = check_shown_menus(); !fits) {
    // The item may sit anywhere inside a shown menu, so the check covers the app menu and every
    // window menu rather than the target alone.
    target.items = before;
    return std::unexpected(fits.error());
  }
  changed();
  return nlohmann::json();
}

CommandResult MenuModule::append(const CommandCall& call) {
  const auto read = read_arguments(call.args, container(), item_list());
  if (!read) return std::unexpected(read.error());
  const auto& [target, items] = *read;
  return add_items(*target, items, target->items.size());
}

CommandResult MenuModule::prepend(const CommandCall& call) {
  const auto read = read_arguments(call.args, container(), item_list());
  if (!read) return std::unexpected(read.error());
  const auto& [target, items] = *read;
  return add_items(*target, items, 0);
}

CommandResult MenuModule::insert(const CommandCall& call) {
  const auto read = read_arguments(call.args, position_argument, container(), item_list());
  if (!read) return std::unexpected(read.error());
  const auto& [position, target, items] = *read;
  return add_items(*target, items, position);
}

CommandResult MenuModule::remove(const CommandCall& call) {
  const auto read = read_arguments(call.args, container(), menu_object("item"));
  if (!read) return std::unexpected(read.error());
  const auto& [target, item] = *read;
  // Removing an item that remove_item does not find is an error here; remove_at, by contrast,
  // answers null.
  if (!ports::remove_item(*target, *item)) return std::unexpected("the item is not in this menu");
  changed();
  return nlohmann::json();
}

CommandResult MenuModule::remove_at(const CommandCall& call) {
  const auto read = read_arguments(call.args, container(), position_argument);
  if (!read) return std::unexpected(read.error());
  const auto& [target, position] = *read;
  const auto removed = ports::remove_item_at(*target, position);
  // When remove_item_at returns no node, the command answers null with no error and no refresh.
  if (!removed) return nlohmann::json();
  changed();
  // The removed node still gets a reference, so the page can keep addressing it; this answer has
  // three elements, [rid, id, kind].
  return reference(removed);
}

CommandResult MenuModule::items(const CommandCall& call) {
  const auto read = read_arguments(call.args, container());
  if (!read) return std::unexpected(read.error());
  const auto& [target] = *read;
  nlohmann::json list = nlohmann::json::array();
  // Each child gets a reference that reuses its cached id when that id is still valid, so listing
  // the same menu twice gives the same ids.
  for (const auto& item : target->items) list.push_back(reference(item));
  return list;
}

CommandResult MenuModule::get(const CommandCall& call) {
  const auto read = read_arguments(call.args, container(), Required<std::string>{"id"});
  if (!read) return std::unexpected(read.error());
  const auto& [target, id] = *read;
  // id here is a menu item's own id string, not a resource id; when there is no match, the command
  // answers null.
  const auto found = ports::find_item(*target, id);
  return found ? reference(found) : nlohmann::json();
}

// Showing menus.

CommandResult MenuModule::popup(const CommandCall& call) {
  const auto read =
      read_arguments(call.args, container(), Optional<std::string>{"window"}, popup_point);
  if (!read) return std::unexpected(read.error());
  const auto& [target, window, at] = *read;
  // The size check comes before the host or window lookup, so an oversized menu is refused even
  // when there is no host.
  if (auto fits = ports::check_shown_menu_size(*target); !fits)
    return std::unexpected(fits.error());
  // The window defaults to the one the call came from; with no host, every popup reports that
  // window as not found.
  const std::string label = window.value_or(std::string(call.window_label));
  if (!host_) return std::unexpected("window " + label + " not found");
  switch (host_->popup(label, target, at)) {
    case ports::MenuHost::Popup::shown:
      break;
    case ports::MenuHost::Popup::no_window:
      return std::unexpected("window " + label + " not found");
    case ports::MenuHost::Popup::not_shown:
      return std::unexpected("the menu could not be shown");
  }
  return nlohmann::json();
}

CommandResult MenuModule::set_as_app_menu(const CommandCall& call) {
  const auto read =
      read_arguments(call.args, whole_menu("only a Menu can be the application menu"));
  if (!read) return std::unexpected(read.error());
  const auto& [menu] = *read;
  if (auto fits = ports::check_shown_menu_size(*menu); !fits) return std::unexpected(fits.error());
  // exchange keeps the old app menu so its reference can be returned. The windows and help
  // submenus are looked up again in the new menu, and either may become empty.
  const auto previous = std::exchange(app_menu_, menu);
  windows_menu_ = ports::find_item(*app_menu_, kWindowSubmenuId);
  help_menu_ = ports::find_item(*app_menu_, kHelpSubmenuId);
  // A window menu set for main_window_ still takes precedence over the app menu; shown_menu()
  // decides what the bar shows.
  if (host_) host_->show_menu_bar(main_window_, shown_menu());
  const nlohmann::json ref = reference(previous);
  return nlohmann::json::array({ref[0], ref[1]});
}

CommandResult MenuModule::set_as_window_menu(const CommandCall& call) {
  const auto read = read_arguments(call.args, whole_menu("only a Menu can be a window's menu"),
                                   Optional<std::string>{"window"});
  if (!read) return std::unexpected(read.error());
  const auto& [menu, window] = *read;
  const std::string label = window.value_or(std::string(call.window_label));
  // Only main_window_ can take a menu; any other label, including the calling window when it is
  // not the main window, is refused as not found.
  if (label != main_window_) return std::unexpected("window " + label + " not found");
  if (auto fits = ports::check_shown_menu_size(*menu); !fits) return std::unexpected(fits.error());
  auto& slot = window_menus_[label];
  const auto previous = std::exchange(slot, menu);
  if (host_) host_->show_menu_bar(main_window_, shown_menu());
  // The first menu set for the window answers null; later ones answer with the reference of the
  // menu they replaced.
  if (!previous) return nlohmann::json();
  const nlohmann::json ref = reference(previous);
  return nlohmann::json::array({ref[0], ref[1]});
}

CommandResult MenuModule::set_as_windows_menu(const CommandCall& call) {
  const auto read = read_arguments(call.args, of_kind(ports::MenuKind::submenu));
  if (!read) return std::unexpected(read.error());
  const auto& [submenu] = *read;
  // Only the pointer is stored; a later set_as_app_menu replaces it with whatever the new menu
  // holds under kWindowSubmenuId.
  windows_menu_ = submenu;  // this desktop lists no windows in it
  return nlohmann::json();
}

CommandResult MenuModule::set_as_help_menu(const CommandCall& call) {
  const auto read = read_arguments(call.args, of_kind(ports::MenuKind::submenu));
  if (!read) return std::unexpected(read.error());
  const auto& [submenu] = *read;
  help_menu_ = submenu;  // this desktop adds no search field to it
  return nlohmann::json();
}

// An item's text, state, shortcut and icon.

CommandResult MenuModule::text(const CommandCall& call) {
  const auto read = read_arguments(call.args, leaf_or_submenu());
  if (!read) return std::unexpected(read.error());
  const auto& [node] = *read;
  return nlohmann::json(node->text);
}

CommandResult MenuModule::set_text(const CommandCall& call) {
  const auto read = read_arguments(call.args, leaf_or_submenu(), Required<std::string>{"text"});
  if (!read) return std::unexpected(read.error());
  const auto& [node, text] = *read;
  // A Submenu's text can be changed as well; each setter writes the node and then refreshes the
  // host.
  node->text = text;
  changed();
  return nlohmann::json();
}

CommandResult MenuModule::is_enabled(const CommandCall& call) {
  const auto read = read_arguments(call.args, leaf_or_submenu());
  if (!read) return std::unexpected(read.error());
  const auto& [node] = *read;
  return nlohmann::json(node->enabled);
}

CommandResult MenuModule::set_enabled(const CommandCall& call) {
  const auto read = read_arguments(call.args, leaf_or_submenu(), Required<bool>{"enabled"});
  if (!read) return std::unexpected(read.error());
  const auto& [node, enabled] = *read;
  node->enabled = enabled;
  changed();
  return nlohmann::json();
}

CommandResult MenuModule::set_accelerator(const CommandCall& call) {
  const auto read = read_arguments(call.args, leaf(), accelerator_argument);
  if (!read) return std::unexpected(read.error());
  const auto& [node, accelerator] = *read;
  // An empty accelerator clears the shortcut.
  node->accelerator = accelerator;
  changed();
  return nlohmann::json();
}

CommandResult MenuModule::is_checked(const CommandCall& call) {
  const auto read = read_arguments(call.args, of_kind(ports::MenuKind::check));
  if (!read) return std::unexpected(read.error());
  const auto& [node] = *read;
  return nlohmann::json(node->checked);
}

CommandResult MenuModule::set_checked(const CommandCall& call) {
  const auto read =
      read_arguments(call.args, of_kind(ports::MenuKind::check), Required<bool>{"checked"});
  if (!read) return std::unexpected(read.error());
  const auto& [node, checked] = *read;
  node->checked = checked;
  changed();
  return nlohmann::json();
}

CommandResult MenuModule::set_icon(const CommandCall& call) {
  const auto read = read_arguments(call.args, of_kind(ports::MenuKind::icon), icon_image());
  if (!read) return std::unexpected(read.error());
  const auto& [node, icon] = *read;
  // An absent or null icon stores an empty pointer, which clears the icon.
  node->icon = icon;
  changed();
  return nlohmann::json();
}

void MenuModule::set_host(ports::MenuHost* host) {
  // Setting a host shows the current bar at once; a null host turns later bar updates, refreshes
  // and popups into no-ops or errors.
  host_ = host;
  if (host_) host_->show_menu_bar(main_window_, shown_menu());
}

std::shared_ptr<ports::MenuNode> MenuModule::shown_menu() const {
  const auto it = window_menus_.find(main_window_);
  // A menu set for the main window takes precedence; otherwise the app menu is shown.
  return it != window_menus_.end() ? it->second : app_menu_;
}

std::expected<void, std::string> MenuModule::check_shown_menus() const {
  // Stops at the first menu over the limit and returns its error.
  if (auto fits = ports::check_shown_menu_size(*app_menu_); !fits) return fits;
  for (const auto& [label, menu] : window_menus_) {
    if (auto fits = ports::check_shown_menu_size(*menu); !fits) return fits;
  }
  return {};
}

// rids_ only caches ids, so after it is cleared, reference() adds fresh table entries for any node
// the page asks about again.
void MenuModule::page_gone(std::string_view) {
  // The page's ids went with its resource table; the menus on screen stay.
  rids_.clear();
}

void MenuModule::changed() {
  // Without a host there is nothing to refresh, but the edit still stays in the tree.
  if (host_) host_->refresh();
}

// With member "rid" the args object is the reference itself; otherwise args[member] is read in any
// reference form. The rid must name a MenuResource. A kind, when given and not null, must be a
// known name equal to the node's kind, so {rid: 5, kind: "check"} fails for a submenu.
MenuModule::NodeResult MenuModule::held(const nlohmann::json& args, std::string_view member) const {
  nlohmann::json ref;
  if (member == "rid") {
    ref = args;
  } else if (args.is_object() && args.contains(member)) {
    ref = reference_object(args[std::string(member)]);
  } else {
    return std::unexpected("missing required argument \"" + std::string(member) + "\"");
  }
  const auto rid = argument<ResourceId>(ref, "rid");
  if (!rid) return std::unexpected(rid.error());
  const auto resource = resources_.get<MenuResource>(*rid);
  if (!resource) return std::unexpected(unknown_resource(*rid) + " as a menu object");
  if (ref.contains("kind") && !ref["kind"].is_null()) {
    // A kind that is not a string, such as 4, counts as unknown.
    const auto kind =
        ref["kind"].is_string() ? ports::kind_named(ref["kind"].get<std::string>()) : std::nullopt;
    if (!kind) return std::unexpected("unknown menu kind " + ref["kind"].dump());
    if (*kind != resource->node->kind)
      return std::unexpected("resource id " + std::to_string(*rid) + " is not " +
                             article_kind(*kind));
  }
  return resource->node;
}

nlohmann::json MenuModule::reference(const std::shared_ptr<ports::MenuNode>& node) {
  ResourceId rid = 0;
  // A cached id is reused only if the table still holds it and it still points at this node; a
  // closed id, or one now holding another node, leads to a new entry.
  if (const auto it = rids_.find(node.get()); it != rids_.end()) {
    const auto resource = resources_.get<MenuResource>(it->second);
    if (resource && resource->node == node) rid = it->second;
  }
  // An id of 0 here means no reusable id was found.
  if (rid == 0) {
    rid = resources_.add(std::make_shared<MenuResource>(node));
    // Entries whose id the page closed are dropped now and then, so the map follows the table.
    if (rids_.size() > 2 * resources_.size() + 64) {
      // Pruning runs only when the map has more than twice the table's size plus 64 entries; for a
      // table of 100 resources, that means more than 264. An entry is dropped when its id is gone
      // or now holds a different node.
      std::erase_if(rids_, [this](const auto& entry) {
        const auto held = resources_.get<MenuResource>(entry.second);
        return !held || held->node.get() != entry.first;
      });
    }
    // The map is keyed by raw pointer; the table check above stops a new node at a freed node's
    // address from inheriting the old id.
    rids_[node.get()] = rid;
  }
  // Every reference is [rid, id, kind name]; the commands that answer two elements take rid and
  // kind from it.
  return nlohmann::json::array({rid, node->id, ports::kind_name(node->kind)});
}

MenuModule::NodeResult MenuModule::create(const nlohmann::json& args) {
  const auto read = read_arguments(args, kind_argument, options_argument);
  if (!read) return std::unexpected(read.error());
  const auto& [kind, options] = *read;
  const auto read_options =
      read_arguments(options, Optional<std::string>{"id"}, Optional<std::string>{"text"},
                     Optional<bool>{"enabled"}, Optional<bool>{"checked"}, accelerator_argument);
  if (!read_options) return std::unexpected(read_options.error());
  const auto& [id, text, enabled, checked, accelerator] = *read_options;

  std::shared_ptr<ports::MenuNode> node;
  // ids_.next() runs even when an id is given, because value_or evaluates its argument before the
  // call.
  const std::string new_id = id.value_or(ids_.next());
  if (kind == ports::MenuKind::predefined) {
    if (!options.contains("item")) return std::unexpected("missing required argument \"item\"");
    const auto& item = options["item"];
    std::string name;
    const nlohmann::json* about = nullptr;
    // item is either a predefined item's name, or a one-key object whose key is the name and whose
    // value holds About details.
    if (item.is_string()) {
      name = item.get<std::string>();
    } else if (item.is_object() && item.size() == 1) {
      name = item.begin().key();
      about = &item.begin().value();
    } else {
      return std::unexpected("invalid type for argument \"item\"");
    }
    const auto predefined = ports::predefined_named(name);
    if (!predefined) return std::unexpected("unknown predefined item \"" + name + "\"");
    node = ports::make_predefined(*predefined, new_id, process_name_);
    if (*predefined == ports::PredefinedItem::about) {
      ports::AboutInfo info = about_;
      if (about && about->is_object()) {
        const auto given =
            read_arguments(*about, Optional<std::string>{"name"}, Optional<std::string>{"version"},
                           Optional<std::string>{"copyright"});
        if (!given) return std::unexpected(given.error());
        const auto& [about_name, version, copyright] = *given;
        if (about_name) info.name = *about_name;
        if (version) info.version = *version;
        if (copyright) info.copyright = copyright;
      } else if (about && !about->is_null()) {
        return std::unexpected("the About item takes {name, version, copyright} or null");
      }
      node->about = std::move(info);
    }
  } else {
    node = std::make_shared<ports::MenuNode>();
    node->kind = kind;
    node->id = new_id;
  }
  if (text) node->text = *text;
  if (enabled) node->enabled = *enabled;
  // checked applies only to check items and the accelerator only to items that are not containers;
  // either given elsewhere is ignored without error.
  if (kind == ports::MenuKind::check && checked) node->checked = *checked;
  if (accelerator && !node->is_container()) node->accelerator = accelerator;
  // Only icon items read "icon" from the options, in any form image_argument accepts.
  if (kind == ports::MenuKind::icon) {
    auto icon = icon_image()(options);
    if (!icon) return std::unexpected(icon.error());
    if (*icon) node->icon = std::move(*icon);
  }
  // Initial items are resolved and appended one by one, and no shown-menu size check runs on them;
  // "items" on a kind that is not a container is ignored.
  if (node->is_container() && options.contains("items")) {
    const auto& items = options["items"];
    if (!items.is_array()) return std::unexpected("invalid type for argument \"items\"");
    for (const auto& reference : items) {
      auto child = held(reference_object(reference));
      if (!child) return std::unexpected(child.error());
      if (auto inserted = ports::insert_item(*node, *child, node->items.size()); !inserted)
        return std::unexpected(inserted.error());
    }
  }
  return node;
}

}  // namespace plomira::shell
