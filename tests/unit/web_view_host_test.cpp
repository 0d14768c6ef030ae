/*
 * Checks that WebViewHost's public entries reach a backend's _impl hooks only for labels that
 * has_web_view accepts, and that they stop the program when is_main_thread reports false. OneView
 * accepts only "main" and records each script it is handed, so a test can see which calls got
 * through.
 */
#include "ports/web_view_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plomira::ports {
namespace {

// A backend with one web view, "main": what reached it.
class OneView final : public WebViewHost {
 public:
  // The flag fixes what is_main_thread reports, so one fake serves both the pass-through test and
  // the death test.
  explicit OneView(bool main_thread) : main_thread_(main_thread) {}
  std::vector<std::string> reached;

 protected:
  bool is_main_thread() const override { return main_thread_; }
  bool has_web_view(std::string_view label) const override { return label == "main"; }
  void evaluate_script_impl(std::string_view label, const std::string& script) override {
    reached.push_back(std::string(label) + ": " + script);
  }
  // The label is ignored because the host's has_web_view check has already filtered it before this
  // hook runs.
  std::string current_address_impl(std::string_view) const override {
    return "https://localhost/desktop";
  }

 private:
  bool main_thread_;
};

TEST(WebViewHost, TheBackendHearsOnlyOfWebViewsThatExist) {
  OneView host(true);
  host.evaluate_script("main", "a()");
  // "gone" fails has_web_view, so this call never reaches evaluate_script_impl and adds nothing to
  // reached.
  host.evaluate_script("gone", "b()");
  EXPECT_EQ(host.reached, std::vector<std::string>{"main: a()"});
  EXPECT_EQ(host.current_address("main"), "https://localhost/desktop");
  // An unknown label yields an empty string instead of the backend's address.
  EXPECT_EQ(host.current_address("gone"), "");
}

TEST(WebViewHostDeathTest, AnEntryCalledOffTheMainThreadStopsTheProgram) {
  OneView host(false);
  // The message pattern must match what the host writes before stopping, including the name of the
  // entry that was called.
  EXPECT_DEATH(host.evaluate_script("main", "a()"),
               "called off the main thread: .*evaluate_script");
  EXPECT_DEATH((void)host.current_address("main"), "called off the main thread: .*current_address");
}

}  // namespace
}  // namespace plomira::ports
