/*
 * Tests the shell Bridge at both of its entrances: requests on the command scheme through
 * handle_scheme_request, and window.ipc texts through handle_ipc_message and
 * handle_ipc_message_over_limit. The fixture registers the window, webview, event, app, channel,
 * resources, image and menu modules over a fake one-window desktop and the built-in permission
 * authority, and each test gets a fresh bridge. Cases cover the key being matched before any body
 * is read, method and origin rules, size and depth limits with peak-memory checks, and id parsing
 * in the IPC head. They also cover module exceptions becoming rejections, event delivery through
 * the bus, clean-up when a page goes, and the page scripts that carry the key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/permission_authority.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/page_origin.hpp"
#include "shell/bridge/table_module.hpp"
#include "shell/events/event_bus.hpp"
#include "shell/modules/app_module.hpp"
#include "shell/modules/channel_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/modules/image_module.hpp"
#include "shell/modules/menu_module.hpp"
#include "shell/modules/resources_module.hpp"
#include "shell/modules/webview_module.hpp"
#include "shell/modules/window_module.hpp"
#include "shell/page/page_scripts.hpp"
#include "support/fake_desktop.hpp"
#include "support/ipc_text.hpp"

namespace {

using namespace plomira;

// Menus are drawn by the desktop; nothing is on screen here.
struct NoDesktopMenus final : ports::MenuHost {
  // Every call claims to be on the main thread, so menu commands run inline; a menu bar always
  // shows and a pop-up is always reported as not shown.
  bool is_main_thread() const override { return true; }
  bool show_menu_bar_impl(const std::string&, std::shared_ptr<ports::MenuNode>) override {
    return true;
  }
  void refresh_impl() override {}
  Popup popup_impl(const std::string&, std::shared_ptr<ports::MenuNode>,
                   std::optional<Point>) override {
    return Popup::not_shown;
  }
};

// The bridge key shared by the fixture's Bridge and every request built below. It is 20 characters
// long, so the wrong keys below of that length differ from it in content only.
constexpr std::string_view kKey = "Hx8]q!rK0b-/wZ@v3&Tn";

// The peak memory of this process grows by no more than `limit` bytes while `work` runs.
testing::AssertionResult peak_grows_less_than(std::size_t limit,
                                              const std::function<void()>& work) {
  // Reads VmHWM, the process's peak resident size in KiB, from /proc/self/status, and returns 0
  // when the line is not found.
  const auto peak_kib = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
    }
    return 0ul;
  };
  // Sets the peak back to what the process holds now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const auto before = peak_kib();
  work();
  // Memory the work frees may leave the peak below where it started.
  const long grown = (static_cast<long>(peak_kib()) - static_cast<long>(before)) * 1024;
  // The comparison is strict, and the growth is KiB × 1024 in bytes; callers pass 16 << 20, which
  // is 16 MiB.
  if (grown < static_cast<long>(limit)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the peak grew by " << grown << " bytes";
}

// Each test gets a new bridge with the full module set. Members are destroyed in reverse order of
// declaration, so bridge_ (declared last) goes before the authority, menu host, resources and bus
// it was given.
class BridgeRules : public ::testing::Test {
 protected:
  void SetUp() override {
    authority_ = std::move(*config::built_in_permission_authority());
    // The last argument is the planner's page location; the origin checks below compare the
    // calling page and the Origin header against it.
    bridge_ = std::make_unique<shell::Bridge>(kKey, *authority_, "https://localhost:18443/desktop");
    bridge_->registry().add(std::make_unique<shell::WindowModule>(desktop_));
    bridge_->registry().add(std::make_unique<shell::WebviewModule>(desktop_));
    bridge_->registry().add(std::make_unique<shell::EventModule>(bus_));
    bridge_->registry().add(std::make_unique<shell::AppModule>(
        shell::AppIdentity{"Plomira", "0.1.4", "localhost.planner", "app"}));
    bridge_->registry().add(std::make_unique<shell::ChannelModule>());
    bridge_->registry().add(std::make_unique<shell::ResourcesModule>(resources_));
    bridge_->registry().add(std::make_unique<shell::ImageModule>(resources_, decoder_));
    // The menu module gets its host after construction through set_host, so menu_host_ must
    // outlive the bridge, which its declaration order ensures.
    auto menus = std::make_unique<shell::MenuModule>(
        shell::MenuModule::Setup{.resources = resources_,
                                 .decoder = decoder_,
                                 .process_name = "plomira-planner",
                                 .about = {},
                                 .main_window = "main"});
    menus->set_host(&menu_host_);
    bridge_->registry().add(std::move(menus));
  }

  // Builds a request as the engine would send it for the planner: the right key, a JSON content
  // type and the planner's Origin. The body is produced only when the bridge calls read_body,
  // which lets tests count reads.
  static shell::SchemeRequest post(std::string path, std::string body = "{}") {
    shell::SchemeRequest request{.method = "POST",
                                 .path = std::move(path),
                                 .headers = {},
                                 .read_body = [body = std::move(body)]() mutable {
                                   return shell::SchemeBody{.bytes = std::move(body),
                                                            .too_large = false};
                                 }};
    // Header names are stored in lower case; the missing-key reply at 819 spells it
    // "Plomira-Invoke-Key".
    request.headers["plomira-invoke-key"] = std::string(kKey);
    request.headers["content-type"] = "application/json";
    request.headers["origin"] = "https://localhost:18443";  // the engine's, for the page
    return request;
  }

  std::optional<shell::SchemeReply> send(const shell::SchemeRequest& request,
                                         std::string page = "https://localhost:18443/desktop") {
    // The calling page names the page location and the window and webview labels, both "main".
    return bridge_->handle_scheme_request(request, shell::CallingPage{page, "main", "main"});
  }

  std::optional<std::string> send_ipc(const nlohmann::json& message,
                                      std::string page = "https://localhost:18443/desktop") {
    return bridge_->handle_ipc_message(fakes::ipc_text_of(message),
                                       shell::CallingPage{page, "main", "main"});
  }

  fakes::OneWindow desktop_;
  std::vector<std::pair<std::string, std::string>> delivered_;
  // The bus records every delivery as a (webview label, script) pair, which the event tests read
  // back.
  shell::EventBus bus_{[this](std::string_view webview, const std::string& script) {
    delivered_.emplace_back(webview, script);
  }};
  shell::ResourceTable resources_;
  std::shared_ptr<fakes::WxhImageDecoder> decoder_ = std::make_shared<fakes::WxhImageDecoder>();
  NoDesktopMenus menu_host_;
  std::unique_ptr<config::PermissionAuthority> authority_;
  std::unique_ptr<shell::Bridge> bridge_;
};

TEST_F(BridgeRules, AdmittedQueryAnswersJsonWithCorsHeaders) {
  // The path is "plugin:window|title" percent-encoded, with %3A for ':' and %7C for '|'.
  const auto reply = send(post("/plugin%3Awindow%7Ctitle"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->content_type, "application/json");
  // The body is the JSON text of the result, so a string keeps its quotes.
  EXPECT_EQ(reply->body, "\"Plomira\"");
  const auto cors = std::ranges::find(
      reply->headers, std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"});
  EXPECT_NE(cors, reply->headers.end());
}

TEST_F(BridgeRules, WrongKeyIsDroppedWithOneLineNamingNeitherKey) {
  auto request = post("/plugin%3Awindow%7Ctitle");
  // Same length as kKey but a different text.
  request.headers["plomira-invoke-key"] = "AAAAAAAAAAAAAAAAAAAA";
  testing::internal::CaptureStderr();
  const auto reply = send(request);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(reply.has_value());
  // Exactly one log line, and neither the expected nor the given key appears in it.
  EXPECT_EQ(std::ranges::count(err, '\n'), 1);
  EXPECT_NE(err.find("bridge key did not match"), std::string::npos);
  EXPECT_EQ(err.find(kKey), std::string::npos);
  EXPECT_EQ(err.find("AAAAAAAAAAAAAAAAAAAA"), std::string::npos);

  // A prefix of the right key is still wrong, and so is the right key with one more character.
  for (const std::string& near : {std::string(kKey.substr(0, 19)), std::string(kKey) + "A"}) {
    request.headers["plomira-invoke-key"] = near;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(send(request).has_value()) << near;
    testing::internal::GetCapturedStderr();
  }
}

// A request's body is the page's to make as large as it likes: only a request with the right key
// ever has it read.
TEST_F(BridgeRules, TheBodyIsReadOnlyOnceTheKeyMatched) {
  struct Case {
    std::string name;
    std::string method;
    std::optional<std::string> key;
    bool read;
  };
  // Only POST with the exact key reads the body. A wrong, short, long or missing key, another
  // method, and even an OPTIONS preflight carrying the right key all leave read_body uncalled.
  const Case cases[] = {
      {"the right key", "POST", std::string(kKey), true},
      {"a wrong key", "POST", "AAAAAAAAAAAAAAAAAAAA", false},
      {"a prefix of the key", "POST", std::string(kKey.substr(0, 19)), false},
      {"the key and one more character", "POST", std::string(kKey) + "A", false},
      {"no key", "POST", std::nullopt, false},
      {"another method", "PUT", std::string(kKey), false},
      {"the preflight", "OPTIONS", std::string(kKey), false},
  };
  for (const Case& c : cases) {
    int reads = 0;
    auto request = post("/plugin%3Aapp%7Cname");
    request.method = c.method;
    request.headers.erase("plomira-invoke-key");
    if (c.key) request.headers["plomira-invoke-key"] = *c.key;
    // The replacement counts calls, so each case can compare its count with 1 or 0.
    request.read_body = [&reads] {
      ++reads;
      return shell::SchemeBody{.bytes = "{}", .too_large = false};
    };
    testing::internal::CaptureStderr();
    send(request);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reads, c.read ? 1 : 0) << c.name;
  }
  // A body of nothing but "[" just within the size limit is refused by one look at its depth.
  const auto deep = post("/plugin%3Aapp%7Cname", std::string(shell::kMaxPageMessageBytes, '['));
  std::optional<shell::SchemeReply> reply;
  EXPECT_TRUE(peak_grows_less_than(16 << 20, [&] { reply = send(deep); }));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, "the request nests deeper than 128 levels");
}

TEST_F(BridgeRules, RequestRulesBeforeAdmission) {
  // A missing key header gets a 400 naming the header, unlike a wrong key, which is dropped with
  // no reply.
  auto no_key = post("/plugin%3Awindow%7Ctitle");
  no_key.headers.erase("plomira-invoke-key");
  auto reply = send(no_key);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
  EXPECT_NE(reply->body.find("Plomira-Invoke-Key"), std::string::npos);
  EXPECT_NE(reply->body.find("missing"), std::string::npos);

  // Every method other than POST and OPTIONS gets 405 with the same plain-text body.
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

  // Without a calling page the bridge answers but cannot find the webview.
  reply = bridge_->handle_scheme_request(post("/plugin%3Awindow%7Ctitle"), std::nullopt);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body, "failed to acquire webview reference");

  // A body that is not JSON gets 400 once the key has matched.
  reply = send(post("/plugin%3Awindow%7Ctitle", "{not json"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
}

// A module that trips over the page's arguments the way a JSON accessor does.
class ThrowingImageModule final : public shell::TableModule {
 public:
  // at().get<int>() on a string throws nlohmann's type_error, whose text "type must be number" the
  // test at 856 expects in the reply.
  ThrowingImageModule() : TableModule("image") {
    on("size", [](const shell::CommandCall& call) -> shell::CommandResult {
      return call.args.at("rid").get<int>();
    });
  }
};

TEST_F(BridgeRules, WhatAModuleThrowsBecomesTheRejection) {
  // The test expects this module, not the fixture's ImageModule, to answer image|size.
  bridge_->registry().add(std::make_unique<ThrowingImageModule>());
  const auto reply = send(post("/plugin%3Aimage%7Csize", R"({"rid":"not a number"})"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->status, 200);
  EXPECT_NE(reply->body.find("type must be number"), std::string::npos) << reply->body;
  // A later call still succeeds, so the throw left the bridge answering.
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
  // A plugin with no registered module gets "plugin tray not found" rather than an ACL refusal.
  const auto tray = send(post("/plugin%3Atray%7Cnew"));
  EXPECT_EQ(tray->body, "plugin tray not found");
}

TEST_F(BridgeRules, IpcMessagesSettleThroughTheCallbackTable) {
  // callback 11 is run on success and error 12 on failure. The reply is a script calling
  // runCallback with that id, and the inner size comes from the fake desktop.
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

  // dialog|confirm is not permitted, so the rejection goes to error id 12.
  message["cmd"] = "plugin:dialog|confirm";
  script = send_ipc(message);
  EXPECT_EQ(
      *script,
      R"(window.__PLOMIRA_INTERNALS__.runCallback(12, "Command plugin:dialog|confirm not allowed by ACL"))");

  // A wrong key yields no script but logs a line; a missing key below yields neither.
  message["key"] = "wrong";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(send_ipc(message).has_value());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("did not match"), std::string::npos);

  // Without the key the message could come from any frame: it runs nothing in the page.
  message.erase("key");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(send_ipc(message).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Text that is not JSON, from no page, yields nothing.
  EXPECT_FALSE(bridge_->handle_ipc_message("not json", std::nullopt).has_value());
}

TEST_F(BridgeRules, WindowQueriesAnswerInPhysicalPixels) {
  // The expected texts come from fakes::OneWindow and are given in physical pixels; the map runs
  // in name order, and a failure names the command.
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
  // An unknown label is refused with "window not found".
  EXPECT_EQ(send(post("/plugin%3Awindow%7Ctitle", R"({"label":"nope"})"))->body,
            "window not found");
  // A point off every monitor gives JSON null. A missing "y" is refused with a message naming the
  // argument.
  EXPECT_EQ(send(post("/plugin%3Awindow%7Cmonitor_from_point", R"({"x":-5,"y":1})"))->body, "null");
  EXPECT_EQ(send(post("/plugin%3Awindow%7Cmonitor_from_point", R"({"x":5})"))->body,
            "missing required argument \"y\"");

  // The toggle reaches the fake desktop's maximized flag.
  send(post("/plugin%3Awindow%7Cinternal_toggle_maximize"));
  EXPECT_TRUE(desktop_.maximized);
  EXPECT_EQ(send(post("/plugin%3Awebview%7Cget_all_webviews"))->body,
            R"([{"label":"main","windowLabel":"main"}])");
  EXPECT_EQ(send(post("/plugin%3Awebview%7Cwebview_size"))->body,
            R"({"height":1740,"width":2880})");
  EXPECT_EQ(send(post("/plugin%3Aapp%7Cshell_version"))->body, "\"1.0.0\"");
  EXPECT_EQ(send(post("/plugin%3Aapp%7Cversion"))->body, "\"0.1.4\"");
}

TEST_F(BridgeRules, EventsReachListenersOfTheirTarget) {
  // Sends event|listen for close-requested with the given target JSON and handler id. The reply
  // body is the listener id, which the event scripts and unlisten use.
  const auto listen = [&](std::string target, int handler) {
    return send(post("/plugin%3Aevent%7Clisten",
                     R"({"event":"plomira://close-requested","target":)" + target +
                         R"(,"handler":)" + std::to_string(handler) + "}"));
  };
  // A listener targeting window "other" does not count as a listener for window "main".
  ASSERT_EQ(listen(R"({"kind":"Window","label":"other"})", 5)->status, 200);
  EXPECT_FALSE(
      bus_.has_listener(shell::window_events::close_requested, shell::EventTarget::window("main")));
  const auto id = listen(R"({"kind":"Window","label":"main"})", 7);
  ASSERT_EQ(id->status, 200);
  EXPECT_TRUE(
      bus_.has_listener(shell::window_events::close_requested, shell::EventTarget::window("main")));

  // emit_to reaches only handler 7. The script carries the event name, the listener id taken from
  // the reply body, and a null payload.
  bus_.emit_to(shell::EventTarget::window("main"), shell::window_events::close_requested, nullptr);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].first, "main");
  EXPECT_EQ(
      delivered_[0].second,
      R"(window.__PLOMIRA_INTERNALS__.runCallback(7, {"event":"plomira://close-requested","id":)" +
          id->body + R"(,"payload":null}))");

  // emit reaches every listener of the event, whatever its target.
  delivered_.clear();
  // emit without a target reaches both listeners, for "other" and for "main", so 2 deliveries.
  send(
      post("/plugin%3Aevent%7Cemit", R"({"event":"plomira://close-requested","payload":{"a":1}})"));
  EXPECT_EQ(delivered_.size(), 2u);

  // Unlisten by eventId removes main's listener. forget_webview then drops the one left for
  // "other", because both were registered from webview "main", so the final emit delivers nothing.
  send(post("/plugin%3Aevent%7Cunlisten",
            R"({"event":"plomira://close-requested","eventId":)" + id->body + "}"));
  EXPECT_FALSE(
      bus_.has_listener(shell::window_events::close_requested, shell::EventTarget::window("main")));
  bus_.forget_webview("main");
  delivered_.clear();
  bus_.emit("plomira://close-requested", nullptr);
  EXPECT_TRUE(delivered_.empty());

  // An event name holding a quote and parenthesis is refused with 400, since event names are
  // written into page scripts.
  const auto bad = send(post("/plugin%3Aevent%7Cemit", R"({"event":"a\");alert(1)//"})"));
  EXPECT_EQ(bad->status, 400);
}

// depth '[' then depth ']'; nested(80000) is a 160000-character array text.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The transport's spelling: the key and the reply ids first.
std::string ipc_text(std::string_view cmd, std::string_view payload, std::string_view extra = "") {
  return R"({"key":")" + std::string(kKey) + R"(","callback":11,"error":12,"cmd":")" +
         std::string(cmd) + R"(","payload":)" + std::string(payload) + std::string(extra) + "}";
}

// The rejection script for error id 12, with the text escaped as a JSON string by dump().
std::string rejected_with(std::string_view text) {
  return "window.__PLOMIRA_INTERNALS__.runCallback(12, " + nlohmann::json(text).dump() + ")";
}

// The resolution script for callback id 11, with the JSON inserted as given.
std::string resolved_with(std::string_view json) {
  return "window.__PLOMIRA_INTERNALS__.runCallback(11, " + std::string(json) + ")";
}

// Messages any frame can post to window.ipc. Each is dropped (nothing runs in the page) or
// settles the call with a clear text; none stops the shell.
TEST_F(BridgeRules, HostileIpcMessagesAreDroppedOrRejected) {
  const std::string key = std::string(kKey);
  // 80000 levels, far past the limit of 128.
  const std::string deep = nested(80000);
  struct Case {
    std::string name;
    std::string message;
    std::optional<std::string> script;  // nothing: dropped
  };
  const std::string head = R"({"key":")" + key + R"(",)";
  // Too-deep ids drop the message, but a too-deep payload is rejected because its ids are
  // readable. nested(127) sits inside the message object, giving 128 levels, exactly the limit.
  // The key must come first, spelt `{"key":"` with no blank or escape, then "callback" and "error"
  // in that order. Ids must be plain decimals from 0 to 4294967295 with no leading zero, sign,
  // exponent or trailing letter. Otherwise the message is dropped, while malformed commands,
  // options or arguments are rejected to id 12.
  const std::vector<Case> cases = {
      {"a callback nested 80000 deep",
       head + R"("callback":)" + deep + R"(,"error":12,"cmd":"plugin:app|name"})", std::nullopt},
      {"an error callback nested 80000 deep",
       head + R"("callback":11,"error":)" + deep + R"(,"cmd":"plugin:app|name"})", std::nullopt},
      {"a payload nested 80000 deep", ipc_text("plugin:app|name", deep),
       rejected_with("the request nests deeper than 128 levels")},
      {"a payload nested 80000 deep, without the key",
       R"({"callback":11,"error":12,"cmd":"plugin:app|name","payload":)" + deep + "}",
       std::nullopt},
      {"a payload nested 128 deep is still fine", ipc_text("plugin:app|name", nested(127)),
       resolved_with("\"Plomira\"")},
      {"options that are a number", ipc_text("plugin:app|name", "{}", R"(,"options":5)"),
       rejected_with("the options are not an object")},
      {"raw that is not a boolean",
       ipc_text("plugin:app|name", "[1,2]", R"(,"options":{"raw":"no"})"),
       resolved_with("\"Plomira\"")},
      {"raw bytes out of range",
       ipc_text("plugin:image|from_bytes", "[1,256]", R"(,"options":{"raw":true})"),
       rejected_with("the raw arguments are not bytes")},
      {"raw bytes with fractions",
       ipc_text("plugin:image|from_bytes", "[1.5]", R"(,"options":{"raw":true})"),
       rejected_with("the raw arguments are not bytes")},
      {"no key at all", R"({"callback":11,"error":12,"cmd":"plugin:app|name","payload":{}})",
       std::nullopt},
      {"the right key, but last",
       R"({"callback":11,"error":12,"cmd":"plugin:app|name","payload":{},"key":")" + key + "\"}",
       std::nullopt},
      {"the right key and one more character",
       R"({"key":")" + key + R"(A","callback":11,"error":12,"cmd":"plugin:app|name"})",
       std::nullopt},
      {"no command", head + R"("callback":11,"error":12})", rejected_with("missing command name")},
      {"a key that is a number", R"({"key":7,"callback":11,"error":12,"cmd":"plugin:app|name"})",
       std::nullopt},
      {"a key spelt with an escape",
       R"({"key":"\u0048)" + key.substr(1) +
           R"(","callback":11,"error":12,"cmd":"plugin:app|name"})",
       std::nullopt},
      {"blanks before the key",
       R"({ "key":")" + key + R"(","callback":11,"error":12,"cmd":"plugin:app|name"})",
       std::nullopt},
      {"the reply ids the other way round",
       head + R"("error":12,"callback":11,"cmd":"plugin:app|name"})", std::nullopt},
      {"a callback id past 32 bits",
       head + R"("callback":4294967296,"error":12,"cmd":"plugin:app|name"})", std::nullopt},
      {"a callback id with a leading zero",
       head + R"("callback":011,"error":12,"cmd":"plugin:app|name"})", std::nullopt},
      {"a negative callback id", head + R"("callback":-1,"error":12,"cmd":"plugin:app|name"})",
       std::nullopt},
      {"a callback id of 1e86", head + R"("callback":1e86,"error":12,"cmd":"plugin:app|name"})",
       std::nullopt},
      {"an error id followed by a letter",
       head + R"("callback":11,"error":12x,"cmd":"plugin:app|name"})", std::nullopt},
      {"the largest ids", head + R"("callback":4294967295,"error":0,"cmd":"plugin:app|name"})",
       "window.__PLOMIRA_INTERNALS__.runCallback(4294967295, \"Plomira\")"},
      {"a command that is not a text",
       head + R"("callback":11,"error":12,"cmd":["plugin:app|name"]})",
       rejected_with("missing command name")},
      {"a head before text that is not JSON", head + R"("callback":11,"error":12,"cmd":})",
       rejected_with("the arguments are not valid JSON")},
      {"a message that is an array", R"([1,2,3])", std::nullopt},
      {"a message that is not JSON", R"({"cmd":)", std::nullopt},
      {"an image 1e86 pixels wide",
       ipc_text("plugin:image|new", R"({"width":1e86,"height":1,"rgba":[]})"),
       rejected_with("argument \"width\" must be a whole number from 0 to 4294967295")},
      {"a negative resource id", ipc_text("plugin:resources|close", R"({"rid":-1})"),
       rejected_with("argument \"rid\" must be a whole number from 0 to 4294967295")},
      {"a fractional event handler",
       ipc_text("plugin:event|listen", R"({"event":"x","handler":1.5})"),
       rejected_with("argument \"handler\" must be a whole number from 0 to 4294967295")},
      {"a pop-up far off the window",
       ipc_text("plugin:menu|popup", R"({"rid":1,"at":{"x":1e300,"y":0}})"),
       rejected_with("argument \"at\" is off the window by too far")},
  };
  // The default menu gets id 1 when the page first names it.
  ASSERT_TRUE(send_ipc(nlohmann::json::parse(ipc_text("plugin:menu|create_default", "{}"))));
  // Each case runs on the planner's page with stderr captured, and the optional script is
  // compared, so nullopt means dropped.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const auto script = bridge_->handle_ipc_message(
        c.message, shell::CallingPage{"https://localhost:18443/desktop", "main", "main"});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(script, c.script) << c.name;
  }
  // Still answering.
  EXPECT_EQ(send_ipc(nlohmann::json::parse(ipc_text("plugin:app|name", "{}"))),
            resolved_with("\"Plomira\""));
}

TEST_F(BridgeRules, AnIpcMessageOverTheSizeLimitIsRejectedWithoutBeingBuilt) {
  // Repeats the 16-character chunk "[0,0,0,0,0,0,0]," until the payload reaches the limit, then
  // "0]" closes the outer array. The result is valid JSON just over the 67108864-byte limit.
  std::string payload = "[";
  payload.reserve(shell::kMaxPageMessageBytes + 16);
  while (payload.size() < shell::kMaxPageMessageBytes) payload += "[0,0,0,0,0,0,0],";
  payload += "0]";
  EXPECT_EQ(bridge_->handle_ipc_message(
                ipc_text("plugin:app|name", payload),
                shell::CallingPage{"https://localhost:18443/desktop", "main", "main"}),
            rejected_with("the request is larger than 67108864 bytes"));
  // The desktop hands on only the start of a text over the limit: it gets the same answer, and
  // one without the right key or its ids none.
  const shell::CallingPage planner{"https://localhost:18443/desktop", "main", "main"};
  const std::string whole = ipc_text("plugin:app|name", payload);
  // Only the first kIpcHeadBytes are handed on, as the desktop does for an over-limit text.
  const std::string_view head = std::string_view(whole).substr(0, shell::Bridge::kIpcHeadBytes);
  EXPECT_EQ(bridge_->handle_ipc_message_over_limit(head, planner),
            rejected_with("the request is larger than 67108864 bytes"));
  // Without a calling page the rejection carries kNoWebView instead of the size text.
  EXPECT_EQ(bridge_->handle_ipc_message_over_limit(head, std::nullopt),
            rejected_with(shell::Bridge::kNoWebView));
  testing::internal::CaptureStderr();
  // A wrong key in the head gives nothing and logs the mismatch.
  EXPECT_FALSE(bridge_->handle_ipc_message_over_limit(
      R"({"key":"AAAAAAAAAAAAAAAAAAAA","callback":11,"error":12,"payload":[[[[)", planner));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bridge key did not match"),
            std::string::npos);
  // The right key but no ids gives nothing, since there is no callback to run.
  EXPECT_FALSE(bridge_->handle_ipc_message_over_limit(
      R"({"key":")" + std::string(kKey) + R"(","payload":[[[[)", planner));
  // 300 '[' with no key gives nothing.
  EXPECT_FALSE(bridge_->handle_ipc_message_over_limit(std::string(300, '['), planner));
}

// A text of nothing but "[" costs the JSON parser about ten times its size, even for parts it
// throws away: the key, the size and the depth are all looked at before it sees a byte.
TEST_F(BridgeRules, AHostileIpcTextCostsNoMoreThanItsOwnSize) {
  const shell::CallingPage planner{"https://localhost:18443/desktop", "main", "main"};
  // The right key and both ids, so a refusal can be answered to id 12.
  const std::string head = R"({"key":")" + std::string(kKey) + R"(","callback":11,"error":12,)";
  struct Case {
    std::string name;
    std::string message;
    std::optional<std::string> script;
  };
  std::vector<Case> cases;
  // Each message is at least 64 MiB, yet peak memory may grow by less than 16 MiB while it is
  // handled.
  cases.push_back({"over the size limit, with the key",
                   head + R"("payload":)" + std::string(shell::kMaxPageMessageBytes, '['),
                   rejected_with("the request is larger than 67108864 bytes")});
  cases.push_back({"over the size limit, with a wrong key",
                   R"({"key":"AAAAAAAAAAAAAAAAAAAA","callback":11,"error":12,"payload":)" +
                       std::string(shell::kMaxPageMessageBytes, '['),
                   std::nullopt});
  cases.push_back({"over the size limit, without a key",
                   std::string(shell::kMaxPageMessageBytes + 1, '['), std::nullopt});
  // resize pads with '[' to exactly kMaxPageMessageBytes, so only the depth check refuses it.
  std::string deep = head + R"("payload":)";
  deep.resize(shell::kMaxPageMessageBytes, '[');
  cases.push_back({"just within the size limit, with the key", std::move(deep),
                   rejected_with("the request nests deeper than 128 levels")});
  for (const Case& c : cases) {
    std::optional<std::string> script;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(peak_grows_less_than(16 << 20, [&] {
      script = bridge_->handle_ipc_message(c.message, planner);
    })) << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(script, c.script) << c.name;
  }
}

// Requests any frame can make to the command scheme.
TEST_F(BridgeRules, HostileSchemeRequestsAreRefused) {
  // The shared refusal for every origin mismatch below.
  const std::string acl = "Command plugin:app|name not allowed by ACL";
  struct Case {
    std::string name;
    shell::SchemeRequest request;
    std::string page;
    int status;
    std::string body;
  };
  // Copies the request and sets one header, so each case starts from a fresh post().
  const auto with = [](shell::SchemeRequest request, std::string header, std::string value) {
    request.headers[header] = std::move(value);
    return request;
  };
  auto without_origin = post("/plugin%3Aapp%7Cname");
  without_origin.headers.erase("origin");
  // The body reader reports too_large instead of handing over 64 MiB.
  auto too_large = post("/plugin%3Aapp%7Cname", "");
  too_large.read_body = [] { return shell::SchemeBody{.bytes = {}, .too_large = true}; };
  const std::string planner = "https://localhost:18443/desktop";
  // Only the planner's exact origin, under the planner's main frame, gets 200. Another site,
  // "null", another port, a missing Origin, a percent escape in the host, missing slashes and a
  // trailing blank all get the ACL refusal. Escapes in the path that are cut short, non-hex or
  // stray give "missing command name".
  const std::vector<Case> cases = {
      {"the planner itself", post("/plugin%3Aapp%7Cname"), planner, 200, "\"Plomira\""},
      {"a frame of another site inside the planner",
       with(post("/plugin%3Aapp%7Cname"), "origin", "https://127.0.0.2:18443"), planner, 400, acl},
      {"a sandboxed frame", with(post("/plugin%3Aapp%7Cname"), "origin", "null"), planner, 400,
       acl},
      {"the planner's host over another port",
       with(post("/plugin%3Aapp%7Cname"), "origin", "https://localhost:18444"), planner, 400, acl},
      {"no Origin from the engine", without_origin, planner, 400, acl},
      {"a planner Origin under another main frame", post("/plugin%3Aapp%7Cname"),
       "https://127.0.0.2:18443/desktop", 400, acl},
      {"arguments nested 80000 deep", post("/plugin%3Aapp%7Cname", nested(80000)), planner, 400,
       "the request nests deeper than 128 levels"},
      {"arguments over the size limit", too_large, planner, 400,
       "the request is larger than 67108864 bytes"},
      {"an image 1e86 pixels wide",
       post("/plugin%3Aimage%7Cnew", R"({"width":1e86,"height":1,"rgba":[]})"), planner, 400,
       "argument \"width\" must be a whole number from 0 to 4294967295"},
      {"an image id of -1", post("/plugin%3Aimage%7Csize", R"({"rid":-1})"), planner, 400,
       "argument \"rid\" must be a whole number from 0 to 4294967295"},
      {"an escape cut short", post("/plugin%3Aapp%7"), planner, 400, "missing command name"},
      {"an escape that is no number", post("/plugin%3Aapp%zzname"), planner, 400,
       "missing command name"},
      {"a stray percent", post("/plugin%3Aapp%%7Cname"), planner, 400, "missing command name"},
      {"the planner's host spelt with an escape",
       with(post("/plugin%3Aapp%7Cname"), "origin", "https://localhos%74:18443"), planner, 400,
       acl},
      {"the planner's address without its slashes",
       with(post("/plugin%3Aapp%7Cname"), "origin", "https:localhost:18443"), planner, 400, acl},
      {"the planner's address with a blank",
       with(post("/plugin%3Aapp%7Cname"), "origin", "https://localhost:18443 "), planner, 400, acl},
      {"a main frame whose host is spelt with an escape", post("/plugin%3Aapp%7Cname"),
       "https://localhos%74:18443/desktop", 400, acl},
  };
  for (const Case& c : cases) {
    const auto reply = send(c.request, c.page);
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name;
    EXPECT_EQ(reply->body, c.body) << c.name;
  }
}

TEST_F(BridgeRules, ImagePixelsReachThePageAsTheSameArrayOfNumbers) {
  // The fake decoder turns the given bytes into an image and the reply body is its resource id.
  const auto rid = send(post("/plugin%3Aimage%7Cfrom_bytes", R"({"bytes":[50,120,49]})"));
  ASSERT_EQ(rid->status, 200) << rid->body;
  const auto rgba = send(post("/plugin%3Aimage%7Crgba", R"({"rid":)" + rid->body + "}"));
  // 8 numbers, 4 RGBA bytes per pixel. The scheme and IPC entrances must give the same JSON array,
  // not a string or base64.
  EXPECT_EQ(rgba->body, "[7,7,7,7,7,7,7,7]");
  EXPECT_EQ(send_ipc(nlohmann::json::parse(
                ipc_text("plugin:image|rgba", R"({"rid":)" + rid->body + "}"))),
            resolved_with("[7,7,7,7,7,7,7,7]"));
}

TEST_F(BridgeRules, WhatAPageLeavesGoesWhenItLoadsAnew) {
  // Three menu items go into the resource table. The app listeners leave the bus untouched, so
  // only event|listen adds a bus listener, giving the counts 3 and 1 below.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(send(post("/plugin%3Amenu%7Cnew", R"({"kind":"MenuItem"})"))->status, 200);
    ASSERT_EQ(
        send(post("/plugin%3Aapp%7Cregister_listener", R"({"event":"e","handler":5})"))->status,
        200);
  }
  ASSERT_EQ(send(post("/plugin%3Aevent%7Clisten", R"({"event":"e","handler":5})"))->status, 200);
  EXPECT_EQ(resources_.size(), 3u);
  EXPECT_EQ(bus_.listener_count(), 1u);

  // page_gone drops the page's bus listeners. The resource table is emptied by the test itself,
  // after which a new item's id starts again at 1.
  bridge_->page_gone("main");
  resources_.clear();
  EXPECT_EQ(resources_.size(), 0u);
  EXPECT_EQ(bus_.listener_count(), 0u);
  // A fresh page starts its ids afresh.
  EXPECT_TRUE(
      send(post("/plugin%3Amenu%7Cnew", R"({"kind":"MenuItem"})"))->body.starts_with("[1,"));
}

TEST(PageScripts, KeyOnlyInThePlannersTransportAndZoomOnlyWhenAsked) {
  // planner_origin names the planner's origin; window_label and webview_label are those of the
  // main window.
  const shell::PageScriptSettings settings{.bridge_key = kKey,
                                           .planner_origin = "https://localhost:18443",
                                           .window_label = "main",
                                           .webview_label = "main",
                                           .freeze_prototype = false,
                                           .zoom_hotkeys = true};
  auto without_zoom = settings;
  without_zoom.zoom_hotkeys = false;
  const auto with_zoom = shell::page_scripts(settings);
  const auto without = shell::page_scripts(without_zoom);
  // Zoom hotkeys add exactly one script, at the end.
  EXPECT_EQ(with_zoom.size(), without.size() + 1);
  EXPECT_NE(with_zoom.back().source.find("set_webview_zoom"), std::string::npos);
  // The key as it appears when embedded, a JSON string literal.
  const std::string key_literal = nlohmann::json(std::string(kKey)).dump();
  std::vector<shell::ScriptAudience> holders;
  for (const shell::PageScript& script : with_zoom) {
    if (script.source.find(key_literal) != std::string::npos) holders.push_back(script.audience);
    // No placeholder may be left unfilled in any script.
    for (const char* placeholder :
         {"__PLOMIRA_BRIDGE_KEY__", "__PLOMIRA_WINDOW_LABEL__", "__PLOMIRA_COMMAND_SCHEME__",
          "__PLOMIRA_MESSAGE_HANDLER__", "__PLOMIRA_PLANNER_ORIGIN__", "__PLOMIRA_IPC_EVENT__",
          "__PLOMIRA_OVER_LIMIT_MEMBER__", "__PLOMIRA_MESSAGE_LIMIT__",
          "__PLOMIRA_MESSAGE_HEAD__"}) {
      EXPECT_EQ(script.source.find(placeholder), std::string::npos) << placeholder;
    }
  }
  // Exactly one script holds the key, and it is limited to the planner's documents.
  EXPECT_EQ(holders, std::vector{shell::ScriptAudience::planner_only});
  // First the relay to the message handler, in the shell's own world of the planner's documents;
  // then window.ipc, which hands it the page's texts by an event on the document.
  EXPECT_EQ(with_zoom[0].audience, shell::ScriptAudience::planner_world);
  EXPECT_NE(with_zoom[0].source.find("messageHandlers[\"plomiraIpc\"]"), std::string::npos);
  EXPECT_NE(with_zoom[0].source.find("\"https://localhost:18443\""), std::string::npos);
  EXPECT_NE(with_zoom[0].source.find("\"plomira-ipc-message\""), std::string::npos);
  EXPECT_NE(with_zoom[1].source.find("\"plomira-ipc-message\""), std::string::npos);
  EXPECT_EQ(with_zoom[1].source.find("messageHandlers"), std::string::npos);
  // The flag and bridge object come next, then the transport: with the key for the planner's
  // documents, without it (refusing every call in the page) for all others; the metadata after.
  EXPECT_NE(with_zoom[2].source.find("__PLOMIRA_DESKTOP__"), std::string::npos);
  EXPECT_EQ(with_zoom[3].audience, shell::ScriptAudience::planner_only);
  EXPECT_NE(with_zoom[3].source.find(key_literal), std::string::npos);
  EXPECT_NE(with_zoom[3].source.find("\"https://localhost:18443\""), std::string::npos);
  EXPECT_EQ(with_zoom[4].audience, shell::ScriptAudience::other_pages);
  // Other pages get the same transport with a null key.
  EXPECT_NE(with_zoom[4].source.find("const key = null;"), std::string::npos);
  EXPECT_NE(with_zoom[5].source.find("currentWindow"), std::string::npos);
  // Script 0 is planner_world, checked above, and 3 and 4 have their own audiences; every other
  // script goes to every page.
  for (std::size_t i = 1; i < with_zoom.size(); ++i) {
    if (i != 3 && i != 4) {
      EXPECT_EQ(with_zoom[i].audience, shell::ScriptAudience::every_page);
    }
  }
}

TEST(PageScripts, PlannerOriginAndScriptPattern) {
  // The host is lower-cased; path, query and fragment are dropped, and so is a default port (443
  // for https, 80 for http). Other ports and user info are handled as shown at 1306 and 1310.
  EXPECT_EQ(shell::web_origin_text("https://Plomira.example/desktop?x#y"),
            "https://plomira.example");
  EXPECT_EQ(shell::web_origin_text("https://localhost:443/desktop"), "https://localhost");
  EXPECT_EQ(shell::web_origin_text("https://localhost:18443/desktop"), "https://localhost:18443");
  EXPECT_EQ(shell::user_script_pattern("https://localhost:18443/desktop"), "https://localhost/*");
  EXPECT_EQ(shell::web_origin_text("about:blank"), std::nullopt);
  EXPECT_EQ(shell::user_script_pattern("data:text/html,x"), std::nullopt);
  EXPECT_EQ(shell::web_origin_text("https://user:pw@LOCALHOST:18443/x"), "https://localhost:18443");
  EXPECT_EQ(shell::web_origin_text("http://localhost:80/"), "http://localhost");
  EXPECT_EQ(shell::web_origin_text("https://[::1]:18443/x"), "https://[::1]:18443");
  EXPECT_EQ(shell::user_script_pattern("https://[::1]:18443/x"), "https://[::1]/*");
  EXPECT_EQ(shell::web_origin_text("plomira-asset://localhost/index.html"),
            "plomira-asset://localhost");
  // Addresses the engine would write otherwise give no origin to compare location.origin with.
  EXPECT_EQ(shell::web_origin_text("https://localhos%74/desktop"), std::nullopt);
  EXPECT_EQ(shell::web_origin_text("https:localhost/desktop"), std::nullopt);
  // The shorthand host "127.1" gives no pattern.
  EXPECT_EQ(shell::user_script_pattern("https://127.1/desktop"), std::nullopt);
}

}  // namespace
