#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/permission_authority.hpp"
#include "shell/bridge.hpp"
#include "shell/event_bus.hpp"
#include "shell/modules/app_module.hpp"
#include "shell/modules/channel_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/modules/webview_module.hpp"
#include "shell/modules/window_module.hpp"
#include "shell/page_scripts.hpp"
#include "shell/table_module.hpp"

namespace {

using namespace plomira;

// A window as the platform would report it: 1440x900 logical at scale 2.
class FakeWindow final : public platform::WindowView {
 public:
  std::string label() const override { return "main"; }
  std::string title() const override { return "Plomira"; }
  double scale_factor() const override { return 2.0; }
  platform::PhysicalPosition inner_position() const override { return {200, 130}; }
  platform::PhysicalPosition outer_position() const override { return {200, 70}; }
  platform::PhysicalSize inner_size() const override { return {2880, 1800}; }
  platform::PhysicalSize outer_size() const override { return {2880, 1860}; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
  bool is_focused() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  std::optional<platform::MonitorInfo> current_monitor() const override { return monitor(); }
  std::optional<platform::Theme> theme() const override { return platform::Theme::dark; }
  void toggle_maximize() override { maximized = !maximized; }
  std::string webview_label() const override { return "main"; }
  platform::PhysicalPosition webview_position() const override { return {0, 60}; }
  platform::PhysicalSize webview_size() const override { return {2880, 1740}; }

  static platform::MonitorInfo monitor() {
    return {.name = "Virtual-1",
            .size = {3840, 2160},
            .position = {0, 0},
            .work_area_size = {3840, 2100},
            .work_area_position = {0, 60},
            .scale_factor = 2.0};
  }
  bool maximized = false;
};

class FakeDesktop final : public platform::WindowQueries {
 public:
  std::vector<std::string> window_labels() const override { return {"main"}; }
  platform::WindowView* window(std::string_view label) const override {
    return label == "main" ? &main : nullptr;
  }
  std::vector<platform::MonitorInfo> monitors() const override { return {FakeWindow::monitor()}; }
  std::optional<platform::MonitorInfo> primary_monitor() const override {
    return FakeWindow::monitor();
  }
  std::optional<platform::MonitorInfo> monitor_from_point(double x, double y) const override {
    if (x < 0 || y < 0 || x >= 3840 || y >= 2160) return std::nullopt;
    return FakeWindow::monitor();
  }
  platform::PhysicalPosition cursor_position() const override { return {10, 20}; }
  mutable FakeWindow main;
};

constexpr std::string_view kKey = "Hx8]q!rK0b-/wZ@v3&Tn";

class BridgeRules : public ::testing::Test {
 protected:
  void SetUp() override {
    authority_ = std::move(*config::built_in_permission_authority());
    bridge_ = std::make_unique<shell::Bridge>(kKey, *authority_, "https://localhost:18443/desktop");
    bridge_->registry().add(std::make_unique<shell::WindowModule>(desktop_));
    bridge_->registry().add(std::make_unique<shell::WebviewModule>(desktop_));
    bridge_->registry().add(std::make_unique<shell::EventModule>(bus_));
    bridge_->registry().add(std::make_unique<shell::AppModule>(
        shell::AppIdentity{"Plomira", "0.1.4", "localhost.planner", "app"}));
    bridge_->registry().add(std::make_unique<shell::ChannelModule>());
  }

  static shell::SchemeRequest post(std::string path, std::string body = "{}") {
    shell::SchemeRequest request{
        .method = "POST", .path = std::move(path), .headers = {}, .body = std::move(body)};
    request.headers["plomira-invoke-key"] = std::string(kKey);
    request.headers["content-type"] = "application/json";
    return request;
  }

  std::optional<shell::SchemeReply> send(const shell::SchemeRequest& request,
                                         std::string page = "https://localhost:18443/desktop") {
    return bridge_->handle_scheme_request(request, shell::CallingPage{page, "main", "main"});
  }

  std::optional<std::string> send_ipc(const nlohmann::json& message,
                                      std::string page = "https://localhost:18443/desktop") {
    return bridge_->handle_ipc_message(message.dump(), shell::CallingPage{page, "main", "main"});
  }

  FakeDesktop desktop_;
  std::vector<std::pair<std::string, std::string>> delivered_;
  shell::EventBus bus_{[this](std::string_view webview, const std::string& script) {
    delivered_.emplace_back(webview, script);
  }};
  std::unique_ptr<config::PermissionAuthority> authority_;
  std::unique_ptr<shell::Bridge> bridge_;
};

TEST_F(BridgeRules, AdmittedQueryAnswersJsonWithCorsHeaders) {
  const auto reply = send(post("/plugin%3Awindow%7Ctitle"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->content_type, "application/json");
  EXPECT_EQ(reply->body, "\"Plomira\"");
  const auto cors = std::ranges::find(
      reply->headers, std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"});
  EXPECT_NE(cors, reply->headers.end());
}

TEST_F(BridgeRules, WrongKeyIsDroppedWithOneLineNamingNeitherKey) {
  auto request = post("/plugin%3Awindow%7Ctitle");
  request.headers["plomira-invoke-key"] = "AAAAAAAAAAAAAAAAAAAA";
  testing::internal::CaptureStderr();
  const auto reply = send(request);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(reply.has_value());
  EXPECT_EQ(std::ranges::count(err, '\n'), 1);
  EXPECT_NE(err.find("bridge key did not match"), std::string::npos);
  EXPECT_EQ(err.find(kKey), std::string::npos);
  EXPECT_EQ(err.find("AAAAAAAAAAAAAAAAAAAA"), std::string::npos);

  // A prefix of the right key is still wrong.
  request.headers["plomira-invoke-key"] = std::string(kKey.substr(0, 19));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(send(request).has_value());
  testing::internal::GetCapturedStderr();
}

TEST_F(BridgeRules, RequestRulesBeforeAdmission) {
  auto no_key = post("/plugin%3Awindow%7Ctitle");
  no_key.headers.erase("plomira-invoke-key");
  auto reply = send(no_key);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
  EXPECT_NE(reply->body.find("Plomira-Invoke-Key"), std::string::npos);
  EXPECT_NE(reply->body.find("missing"), std::string::npos);

  for (const char* method : {"GET", "PUT", "DELETE", "HEAD"}) {
    auto request = post("/plugin%3Awindow%7Ctitle");
    request.method = method;
    reply = send(request);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 405) << method;
    EXPECT_EQ(reply->body, "only POST and OPTIONS are allowed");
    EXPECT_EQ(reply->content_type, "text/plain");
  }
  auto preflight = post("/plugin%3Awindow%7Ctitle");
  preflight.method = "OPTIONS";
  reply = send(preflight);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);

  reply = bridge_->handle_scheme_request(post("/plugin%3Awindow%7Ctitle"), std::nullopt);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, "failed to acquire webview reference");

  reply = send(post("/plugin%3Awindow%7Ctitle", "{not json"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
}

// A module that trips over the page's arguments the way a JSON accessor does.
class ThrowingImageModule final : public shell::TableModule {
 public:
  ThrowingImageModule() : TableModule("image") {
    on("size", [](const shell::CommandCall& call) -> shell::CommandResult {
      return call.args.at("rid").get<int>();
    });
  }
};

TEST_F(BridgeRules, WhatAModuleThrowsBecomesTheRejection) {
  bridge_->registry().add(std::make_unique<ThrowingImageModule>());
  const auto reply = send(post("/plugin%3Aimage%7Csize", R"({"rid":"not a number"})"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->status, 200);
  EXPECT_NE(reply->body.find("type must be number"), std::string::npos) << reply->body;
  EXPECT_EQ(send(post("/plugin%3Awindow%7Ctitle"))->body, "\"Plomira\"");
}

TEST_F(BridgeRules, OriginComesFromTheEngineNotTheRequest) {
  auto request =
      post("/plugin%3Awindow%7Ctitle", R"({"origin":"https://localhost:18443/desktop"})");
  request.headers["origin"] = "https://localhost:18443";
  const auto reply = send(request, "https://127.0.0.2:18443/desktop");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply->body, "Command plugin:window|title not allowed by ACL");
  const auto tray = send(post("/plugin%3Atray%7Cnew"));
  EXPECT_EQ(tray->body, "plugin tray not found");
}

TEST_F(BridgeRules, IpcMessagesSettleThroughTheCallbackTable) {
  nlohmann::json message = {{"cmd", "plugin:window|inner_size"},
                            {"callback", 11},
                            {"error", 12},
                            {"payload", nlohmann::json::object()},
                            {"options", {{"customSchemeBlocked", true}}},
                            {"key", kKey}};
  auto script = send_ipc(message);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(*script,
            R"(window.__PLOMIRA_INTERNALS__.runCallback(11, {"height":1800,"width":2880}))");

  message["cmd"] = "plugin:dialog|confirm";
  script = send_ipc(message);
  EXPECT_EQ(
      *script,
      R"(window.__PLOMIRA_INTERNALS__.runCallback(12, "Command plugin:dialog|confirm not allowed by ACL"))");

  message["key"] = "wrong";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(send_ipc(message).has_value());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("did not match"), std::string::npos);

  message.erase("key");
  script = send_ipc(message);
  ASSERT_TRUE(script.has_value());
  EXPECT_TRUE(script->starts_with("window.__PLOMIRA_INTERNALS__.runCallback(12, \"missing"));

  EXPECT_FALSE(bridge_->handle_ipc_message("not json", std::nullopt).has_value());
}

TEST_F(BridgeRules, WindowQueriesAnswerInPhysicalPixels) {
  const std::map<std::string, std::string> expected = {
      {"inner_size", R"({"height":1800,"width":2880})"},
      {"outer_position", R"({"x":200,"y":70})"},
      {"scale_factor", "2.0"},
      {"theme", "\"dark\""},
      {"is_maximized", "false"},
      {"get_all_windows", R"(["main"])"},
      {"cursor_position", R"({"x":10,"y":20})"},
      {"current_monitor",
       R"({"name":"Virtual-1","position":{"x":0,"y":0},"scaleFactor":2.0,"size":{"height":2160,"width":3840},"workArea":{"position":{"x":0,"y":60},"size":{"height":2100,"width":3840}}})"},
  };
  for (const auto& [command, body] : expected) {
    const auto reply = send(post("/plugin%3Awindow%7C" + command));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, body) << command;
  }
  EXPECT_EQ(send(post("/plugin%3Awindow%7Ctitle", R"({"label":"nope"})"))->body,
            "window not found");
  EXPECT_EQ(send(post("/plugin%3Awindow%7Cmonitor_from_point", R"({"x":-5,"y":1})"))->body, "null");
  EXPECT_EQ(send(post("/plugin%3Awindow%7Cmonitor_from_point", R"({"x":5})"))->body,
            "missing required argument \"y\"");

  send(post("/plugin%3Awindow%7Cinternal_toggle_maximize"));
  EXPECT_TRUE(desktop_.main.maximized);
  EXPECT_EQ(send(post("/plugin%3Awebview%7Cget_all_webviews"))->body,
            R"([{"label":"main","windowLabel":"main"}])");
  EXPECT_EQ(send(post("/plugin%3Awebview%7Cwebview_size"))->body,
            R"({"height":1740,"width":2880})");
  EXPECT_EQ(send(post("/plugin%3Aapp%7Cshell_version"))->body, "\"1.0.0\"");
  EXPECT_EQ(send(post("/plugin%3Aapp%7Cversion"))->body, "\"0.1.4\"");
}

TEST_F(BridgeRules, EventsReachListenersOfTheirTarget) {
  const auto listen = [&](std::string target, int handler) {
    return send(post("/plugin%3Aevent%7Clisten",
                     R"({"event":"plomira://close-requested","target":)" + target +
                         R"(,"handler":)" + std::to_string(handler) + "}"));
  };
  ASSERT_EQ(listen(R"({"kind":"Window","label":"other"})", 5)->status, 200);
  EXPECT_FALSE(
      bus_.has_listener(shell::window_events::close_requested, shell::EventTarget::window("main")));
  const auto id = listen(R"({"kind":"Window","label":"main"})", 7);
  ASSERT_EQ(id->status, 200);
  EXPECT_TRUE(
      bus_.has_listener(shell::window_events::close_requested, shell::EventTarget::window("main")));

  bus_.emit_to(shell::EventTarget::window("main"), shell::window_events::close_requested, nullptr);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].first, "main");
  EXPECT_EQ(
      delivered_[0].second,
      R"(window.__PLOMIRA_INTERNALS__.runCallback(7, {"event":"plomira://close-requested","id":)" +
          id->body + R"(,"payload":null}))");

  // emit reaches every listener of the event, whatever its target.
  delivered_.clear();
  send(
      post("/plugin%3Aevent%7Cemit", R"({"event":"plomira://close-requested","payload":{"a":1}})"));
  EXPECT_EQ(delivered_.size(), 2u);

  send(post("/plugin%3Aevent%7Cunlisten",
            R"({"event":"plomira://close-requested","eventId":)" + id->body + "}"));
  EXPECT_FALSE(
      bus_.has_listener(shell::window_events::close_requested, shell::EventTarget::window("main")));
  bus_.forget_webview("main");
  delivered_.clear();
  bus_.emit("plomira://close-requested", nullptr);
  EXPECT_TRUE(delivered_.empty());

  const auto bad = send(post("/plugin%3Aevent%7Cemit", R"({"event":"a\");alert(1)//"})"));
  EXPECT_EQ(bad->status, 400);
}

TEST(PageScripts, KeyOnlyInTheTransportAndZoomOnlyWhenAsked) {
  const auto with_zoom = shell::page_scripts({.bridge_key = kKey,
                                              .window_label = "main",
                                              .webview_label = "main",
                                              .freeze_prototype = false,
                                              .zoom_hotkeys = true});
  const auto without = shell::page_scripts({.bridge_key = kKey,
                                            .window_label = "main",
                                            .webview_label = "main",
                                            .freeze_prototype = false,
                                            .zoom_hotkeys = false});
  EXPECT_EQ(with_zoom.size(), without.size() + 1);
  EXPECT_NE(with_zoom.back().find("set_webview_zoom"), std::string::npos);
  const std::string key_literal = nlohmann::json(std::string(kKey)).dump();
  int holders = 0;
  for (const std::string& script : with_zoom) {
    if (script.find(key_literal) != std::string::npos) ++holders;
    for (const char* placeholder : {"__PLOMIRA_BRIDGE_KEY__", "__PLOMIRA_WINDOW_LABEL__",
                                    "__PLOMIRA_COMMAND_SCHEME__", "__PLOMIRA_MESSAGE_HANDLER__"}) {
      EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
    }
  }
  EXPECT_EQ(holders, 1);
  // The flag and bridge object come before the transport, the metadata after it.
  EXPECT_NE(with_zoom[1].find("__PLOMIRA_DESKTOP__"), std::string::npos);
  EXPECT_NE(with_zoom[2].find(key_literal), std::string::npos);
  EXPECT_NE(with_zoom[3].find("currentWindow"), std::string::npos);
}

}  // namespace
