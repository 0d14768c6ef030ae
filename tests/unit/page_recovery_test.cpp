#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/html_text.hpp"
#include "shell/page/load_failure.hpp"
#include "shell/page/retry_backoff.hpp"
#include "shell/page/unreachable_page.hpp"
#include "shell/window/page_recovery.hpp"

namespace plomira::shell {
namespace {

using namespace std::chrono_literals;
namespace e = engine_errors;

TEST(FailureCause, MapsTheEngineErrorsAndStatusesToWhatTheWindowSays) {
  const std::string io(e::kIoDomain), resolver = "g-resolver-error-quark", tls(e::kTlsDomain),
                                      network(e::kNetworkDomain), policy(e::kPolicyDomain),
                                      http(kHttpStatusDomain);
  const struct {
    LoadFailure failure;
    bool network_available;
    std::optional<FailureCause> cause;
  } cases[] = {
      // Name not found, refused, timed out, host or network unreachable: the host did not answer.
      {{resolver, 0, "Error resolving \"plomira.example\": Name or service not known"},
       true,
       FailureCause::unreachable},
      {{io, 39, "Could not connect: Connection refused"}, true, FailureCause::unreachable},
      {{io, 24, "Socket I/O timed out"}, true, FailureCause::unreachable},
      {{io, 34, "Host unreachable"}, true, FailureCause::unreachable},
      {{network, 300, "transport failure"}, true, FailureCause::unreachable},
      {{network, 399, "load failed"}, true, FailureCause::unreachable},
      {{"soup-session-error-quark", 1, "parse error"}, true, FailureCause::unreachable},
      // The same while the system reports no network.
      {{resolver, 1, "Temporary failure in name resolution"}, false, FailureCause::no_network},
      {{io, 35, "Network unreachable"}, false, FailureCause::no_network},
      // A certificate that does not check out is never "no network".
      {{tls, e::kTlsBadCertificate, "Unacceptable TLS certificate"}, true, FailureCause::not_safe},
      {{tls, 0, "TLS handshake failed"}, false, FailureCause::not_safe},
      // The planner's host said it is not there for the moment.
      {{http, 502, "HTTP 502"}, true, FailureCause::being_updated},
      {{http, 503, "HTTP 503"}, true, FailureCause::being_updated},
      {{http, 504, "HTTP 504"}, false, FailureCause::being_updated},
      // Other statuses are the page's own business.
      {{http, 500, "HTTP 500"}, true, std::nullopt},
      {{http, 404, "HTTP 404"}, true, std::nullopt},
      {{http, 200, ""}, true, std::nullopt},
      // Loads stopped or replaced on purpose: a new navigation, a download, a policy refusal.
      {{network, e::kNetworkCancelled, "Load request cancelled"}, true, std::nullopt},
      {{network, e::kNetworkCancelled, "Load request cancelled"}, false, std::nullopt},
      {{io, e::kIoCancelled, "Operation was cancelled"}, true, std::nullopt},
      {{policy, 102, "Frame load was interrupted"}, true, std::nullopt},
      {{std::string(e::kDownloadDomain), 400, "download"}, true, std::nullopt},
      {{std::string(e::kPluginDomain), 204, "plug-in handles it"}, true, std::nullopt},
      {{network, e::kNetworkUnknownProtocol, "Unknown protocol"}, true, std::nullopt},
      {{network, e::kNetworkFileDoesNotExist, "File does not exist"}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_cause(c.failure, c.network_available), c.cause)
        << c.failure.domain << " " << c.failure.code << " network " << c.network_available;
  }
}

TEST(RetryDelay, StartsAtTwoSecondsAndDoublesUpToAMinute) {
  const std::vector<std::chrono::seconds> expected = {2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
  for (int failures = 1; failures <= 8; ++failures) {
    EXPECT_EQ(retry_delay(failures), expected[failures - 1]) << failures;
  }
  EXPECT_EQ(retry_delay(1000000), 60s);
  EXPECT_EQ(retry_delay(0), 2s);
}

TEST(HtmlText, OutsideTextNeverBecomesMarkup) {
  EXPECT_EQ(base::html_text("<a href=\"x\" onclick='y'>&amp;</a>"),
            "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
  EXPECT_EQ(base::html_text(std::string("a\0b\nc\td\x7f", 8)), "a b c\td ");
  EXPECT_EQ(base::html_text("Zoë · plänner"), "Zoë · plänner");
}

TEST(UnreachablePage, ShowsEachCauseWithItsHeadlineSentenceAndAFocusedRetryButton) {
  namespace t = unreachable_texts;
  const struct {
    FailureCause cause;
    bool planner;
    std::string_view headline, sentence;
  } cases[] = {
      {FailureCause::no_network, true, t::kNoNetworkHeadline, t::kNoNetworkSentence},
      {FailureCause::unreachable, true, t::kUnreachableHeadline, t::kUnreachableSentence},
      {FailureCause::unreachable, false, t::kOtherUnreachableHeadline,
       t::kOtherUnreachableSentence},
      {FailureCause::not_safe, true, t::kNotSafeHeadline, t::kNotSafeSentence},
      {FailureCause::not_safe, false, t::kNotSafeHeadline, t::kOtherNotSafeSentence},
      {FailureCause::being_updated, true, t::kBeingUpdatedHeadline, t::kBeingUpdatedSentence},
  };
  for (const auto& c : cases) {
    const UnreachablePage page{c.cause, c.planner, "https://plomira.example/desktop", "refused"};
    EXPECT_EQ(unreachable_headline(page), c.headline);
    EXPECT_EQ(unreachable_sentence(page), c.sentence);
    const std::string html = unreachable_page_html(page);
    EXPECT_NE(html.find("<h1>" + std::string(c.headline) + "</h1>"), std::string::npos);
    EXPECT_NE(html.find(std::string(c.sentence)), std::string::npos);
    EXPECT_NE(html.find("type=\"submit\" autofocus>Opnieuw proberen</button>"), std::string::npos);
    EXPECT_NE(html.find("action=\"" + retry_request_address() + "\""), std::string::npos);
    // Only a page that is not the planner offers the way back to it.
    EXPECT_EQ(html.find("Terug naar de planner") != std::string::npos, !c.planner);
    EXPECT_NE(html.find("lang=\"nl\""), std::string::npos);
    EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);
    // No script of its own.
    EXPECT_EQ(html.find("<script"), std::string::npos);
  }
}

TEST(UnreachablePage, TheAddressAndTheEngineTextAreEscapedAndBounded) {
  const UnreachablePage page{FailureCause::unreachable, false,
                             "https://evil.example/\"><script>alert(1)</script>",
                             "<img src=x onerror=alert(2)> " + std::string(10000, 'x')};
  const std::string html = unreachable_page_html(page);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("https://evil.example/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
  EXPECT_LT(html.size(), 12000u);
  // A cut never halves a character.
  const UnreachablePage long_name{FailureCause::unreachable, true, std::string(2047, 'a') + "é",
                                  ""};
  EXPECT_NE(unreachable_page_html(long_name).find(std::string(2047, 'a') + "…"), std::string::npos);
  EXPECT_NE(unreachable_page_policy().find("default-src 'none'"), std::string::npos);
}

// The loads asked for, and timers that run only when the test says so.
class FakeDesktop final : public ports::PageLoader, public ports::Timers {
 public:
  struct Task final : ports::PendingTask {
    Task(FakeDesktop& owner, std::chrono::milliseconds delay, std::function<void()> task)
        : owner(owner), delay(delay), task(std::move(task)) {
      owner.waiting.push_back(this);
    }
    ~Task() override { std::erase(owner.waiting, this); }
    FakeDesktop& owner;
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };

  void load(const std::string& address) override { loads.push_back(address); }
  std::unique_ptr<ports::PendingTask> after(std::chrono::milliseconds delay,
                                            std::function<void()> task) override {
    return std::make_unique<Task>(*this, delay, std::move(task));
  }

  // The delays of the timers now waiting, shortest first.
  std::vector<std::chrono::milliseconds> delays() const {
    std::vector<std::chrono::milliseconds> out;
    for (const Task* t : waiting) out.push_back(t->delay);
    std::ranges::sort(out);
    return out;
  }
  // Runs the timer that would fire first (the task may destroy its own handle).
  void fire_next() {
    ASSERT_FALSE(waiting.empty());
    Task* next = *std::ranges::min_element(waiting, {}, &Task::delay);
    const auto task = next->task;
    task();
  }
  // Runs what was queued for the loop's next turn.
  void run_queued() {
    while (!waiting.empty() && delays().front() == 0ms) fire_next();
  }

  std::vector<std::string> loads;
  std::vector<Task*> waiting;
};

class PageRecoveryTest : public ::testing::Test {
 protected:
  static constexpr const char* kPlanner = "https://plomira.example/desktop";

  LoadFailure refused() { return {std::string(e::kIoDomain), 39, "Connection refused"}; }
  LoadFailure certificate() {
    return {std::string(e::kTlsDomain), e::kTlsBadCertificate, "Unacceptable TLS certificate"};
  }

  // The failure shows the page: the page is loaded on the loop's next turn and commits.
  void fail_and_show(const std::string& address, const LoadFailure& failure) {
    ASSERT_TRUE(recovery_.load_failed(address, failure, true));
    desktop_.run_queued();
    ASSERT_FALSE(desktop_.loads.empty());
    EXPECT_EQ(desktop_.loads.back(), unreachable_page_address());
    ASSERT_TRUE(recovery_.navigation_allowed(unreachable_page_address()));
    recovery_.committed(unreachable_page_address());
    desktop_.loads.clear();
  }

  // The page's button: its form's request goes to the page's own scheme, shows and acts.
  void press(const std::string& request) {
    ASSERT_TRUE(recovery_.navigation_allowed(request + "?"));
    ASSERT_TRUE(recovery_.document(request + "?"));
    recovery_.committed(request + "?");
    desktop_.run_queued();
  }

  FakeDesktop desktop_;
  PageRecovery recovery_{{.planner_address = kPlanner}, {.pages = desktop_, .timers = desktop_}};
};

TEST_F(PageRecoveryTest, RetriesOnABackoffAndTheFirstLoadThatCommitsEndsIt) {
  fail_and_show(kPlanner, refused());
  const auto page = recovery_.document(unreachable_page_address());
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("De planner is niet bereikbaar"), std::string::npos);
  EXPECT_NE(page->find("Connection refused"), std::string::npos);
  EXPECT_EQ(desktop_.delays(), std::vector<std::chrono::milliseconds>{2s});

  for (const auto delay : {4s, 8s, 16s, 32s, 60s, 60s}) {
    desktop_.fire_next();
    desktop_.run_queued();
    EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
    desktop_.loads.clear();
    // The same failure again: the page stays as it is (its button keeps the focus).
    EXPECT_TRUE(recovery_.load_failed(kPlanner, refused(), true));
    desktop_.run_queued();
    EXPECT_TRUE(desktop_.loads.empty());
    EXPECT_EQ(desktop_.delays(), std::vector<std::chrono::milliseconds>{delay});
  }

  // The host answers 503 now: another cause, the page is loaded again to say so.
  desktop_.fire_next();
  desktop_.run_queued();
  desktop_.loads.clear();
  ASSERT_TRUE(recovery_.refuses_response(kPlanner, 503));
  EXPECT_TRUE(
      recovery_.load_failed(kPlanner, {std::string(kHttpStatusDomain), 503, "HTTP 503"}, true));
  desktop_.run_queued();
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{unreachable_page_address()});
  recovery_.committed(unreachable_page_address());
  EXPECT_NE(recovery_.document(unreachable_page_address())->find("De planner wordt bijgewerkt"),
            std::string::npos);

  // The planner loads: nothing waits any more and the page is gone.
  desktop_.fire_next();
  desktop_.run_queued();
  recovery_.committed(kPlanner);
  EXPECT_TRUE(desktop_.waiting.empty());
  EXPECT_FALSE(recovery_.document(unreachable_page_address()));
  EXPECT_FALSE(recovery_.navigation_allowed(unreachable_page_address()));
  recovery_.network_changed(true);
  EXPECT_TRUE(desktop_.waiting.empty());
}

TEST_F(PageRecoveryTest, TheButtonAndANetworkChangeRetryAtOnceAndStartTheBackoffAgain) {
  fail_and_show(kPlanner, refused());
  for (int i = 0; i < 3; ++i) {
    desktop_.fire_next();
    desktop_.run_queued();
    EXPECT_TRUE(recovery_.load_failed(kPlanner, refused(), true));
  }
  EXPECT_EQ(desktop_.delays(), std::vector<std::chrono::milliseconds>{16s});
  desktop_.loads.clear();

  // The planner's own page has no way back to itself.
  EXPECT_FALSE(recovery_.navigation_allowed(back_to_planner_request_address() + "?"));
  press(retry_request_address());
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
  EXPECT_TRUE(recovery_.load_failed(kPlanner, refused(), true));
  EXPECT_EQ(desktop_.delays(), std::vector<std::chrono::milliseconds>{2s});

  desktop_.loads.clear();
  recovery_.network_changed(false);  // losing the network brings nothing back
  desktop_.run_queued();
  EXPECT_TRUE(desktop_.loads.empty());
  recovery_.network_changed(true);
  desktop_.run_queued();
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
  // A try the engine never answers is followed by another, late enough for a slow page; the
  // network-change floor ends first and, with no change meanwhile, tries nothing.
  EXPECT_EQ(desktop_.delays(), (std::vector<std::chrono::milliseconds>{5s, 30s}));
  desktop_.loads.clear();
  desktop_.fire_next();
  desktop_.run_queued();
  EXPECT_TRUE(desktop_.loads.empty());
  desktop_.fire_next();
  desktop_.run_queued();
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
}

// A page that fails at a new address each time (a redirect to a new query on every try) backs
// off as one that fails at the same one.
TEST_F(PageRecoveryTest, TheBackoffHoldsWhateverAddressFailed) {
  fail_and_show(std::string(kPlanner) + "?try=0", refused());
  int n = 0;
  for (const auto delay : {4s, 8s, 16s, 32s, 60s, 60s}) {
    desktop_.fire_next();
    desktop_.run_queued();
    EXPECT_EQ(desktop_.loads.size(), 1u);
    desktop_.loads.clear();
    EXPECT_TRUE(recovery_.load_failed(std::string(kPlanner) + "?try=" + std::to_string(++n),
                                      refused(), true));
    desktop_.run_queued();
    recovery_.committed(unreachable_page_address());
    desktop_.loads.clear();
    EXPECT_EQ(desktop_.delays(), std::vector<std::chrono::milliseconds>{delay}) << n;
  }
}

// A network that comes and goes makes one try, then at most one more in each next 5 s.
TEST_F(PageRecoveryTest, NetworkChangesTryAtMostOnceInAFloor) {
  for (const LoadFailure& failure : {refused(), certificate()}) {
    SCOPED_TRACE(failure.text);
    fail_and_show(kPlanner, failure);
    desktop_.loads.clear();
    for (int i = 0; i < 50; ++i) recovery_.network_changed(true);
    desktop_.run_queued();
    EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
    desktop_.loads.clear();
    ASSERT_FALSE(desktop_.delays().empty());
    EXPECT_EQ(desktop_.delays().front(), 5s);
    desktop_.fire_next();  // the floor ends: the changes meanwhile make one try
    desktop_.run_queued();
    EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
    desktop_.loads.clear();
    desktop_.fire_next();  // the next floor ends with no change meanwhile: nothing
    desktop_.run_queued();
    EXPECT_TRUE(desktop_.loads.empty());
    recovery_.committed(kPlanner);
    EXPECT_TRUE(desktop_.waiting.empty());
  }
}

TEST_F(PageRecoveryTest, ACertificateFailureWaitsForANetworkChangeOrTheButton) {
  fail_and_show(kPlanner, certificate());
  EXPECT_NE(recovery_.document(unreachable_page_address())->find("Verbinding niet veilig"),
            std::string::npos);
  EXPECT_TRUE(desktop_.waiting.empty()) << "no timer retries a certificate";

  press(retry_request_address());
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
  EXPECT_TRUE(desktop_.waiting.empty()) << "no timer waits for the try of the button";
  EXPECT_TRUE(recovery_.load_failed(kPlanner, certificate(), true));
  EXPECT_TRUE(desktop_.waiting.empty());

  desktop_.loads.clear();
  recovery_.network_changed(true);
  desktop_.run_queued();
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
}

TEST_F(PageRecoveryTest, ACancelledTryNeverReplacesThePageWithTheEnginesText) {
  fail_and_show(kPlanner, certificate());
  press(retry_request_address());
  ASSERT_TRUE(recovery_.load_failed(kPlanner, certificate(), true));
  desktop_.loads.clear();
  // The engine cancels what is left of the try, then perhaps the page's own load: both are taken,
  // so the engine shows no page of its own, and nothing new is loaded for them.
  const LoadFailure cancellations[] = {{std::string(e::kIoDomain), e::kIoCancelled, "cancelled"},
                                       {std::string(e::kNetworkDomain), e::kNetworkCancelled, "x"}};
  for (const LoadFailure& cancelled : cancellations) {
    EXPECT_TRUE(recovery_.load_failed(kPlanner, cancelled, true));
    EXPECT_TRUE(recovery_.load_failed(unreachable_page_address(), cancelled, true));
  }
  desktop_.run_queued();
  EXPECT_TRUE(desktop_.loads.empty());
  EXPECT_NE(recovery_.document(unreachable_page_address())->find("Verbinding niet veilig"),
            std::string::npos);
}

TEST_F(PageRecoveryTest, OnlyThePageItselfCanAskForARetryOrTheWayBack) {
  // Nothing held: the page's addresses go nowhere and the page is not served.
  EXPECT_FALSE(recovery_.navigation_allowed(retry_request_address()));
  EXPECT_FALSE(recovery_.navigation_allowed(back_to_planner_request_address()));
  EXPECT_FALSE(recovery_.navigation_allowed(unreachable_page_address()));
  EXPECT_FALSE(recovery_.document(unreachable_page_address()));
  recovery_.committed(retry_request_address());  // a reload of an old page's request
  desktop_.run_queued();
  EXPECT_TRUE(desktop_.loads.empty());
  // Other addresses are not this rule's business.
  EXPECT_TRUE(recovery_.navigation_allowed("https://elsewhere.example/"));
  EXPECT_TRUE(recovery_.navigation_allowed("plomira-asset://localhost/other"));
  EXPECT_FALSE(recovery_.document("plomira-asset://localhost/other"));

  // A failure is held but its page has not committed yet (another document is still shown).
  ASSERT_TRUE(recovery_.load_failed(kPlanner, refused(), true));
  EXPECT_FALSE(recovery_.navigation_allowed(retry_request_address()));
  desktop_.run_queued();
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{unreachable_page_address()});
}

TEST_F(PageRecoveryTest, AnotherAddressGetsTheWayBackToThePlanner) {
  const std::string other = "https://elsewhere.example/page?q=1";
  fail_and_show(other, refused());
  const auto page = recovery_.document(unreachable_page_address());
  EXPECT_NE(page->find("Deze pagina is niet bereikbaar"), std::string::npos);
  EXPECT_NE(page->find("https://elsewhere.example/page?q=1"), std::string::npos);
  EXPECT_NE(page->find("Terug naar de planner"), std::string::npos);

  desktop_.fire_next();  // retries the address that failed
  desktop_.run_queued();
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{other});
  desktop_.loads.clear();

  press(back_to_planner_request_address());
  EXPECT_EQ(desktop_.loads, std::vector<std::string>{kPlanner});
  EXPECT_TRUE(desktop_.waiting.empty());
  // A 503 of another site is that site's page.
  EXPECT_FALSE(recovery_.refuses_response(other, 503));
  EXPECT_FALSE(recovery_.refuses_response(kPlanner, 500));
  EXPECT_TRUE(recovery_.refuses_response("https://plomira.example/desktop/other", 502));
}

TEST_F(PageRecoveryTest, FailuresThatAreNoneOfReachingThePageAreLeftAlone) {
  EXPECT_FALSE(recovery_.load_failed(
      kPlanner, {std::string(e::kNetworkDomain), e::kNetworkCancelled, "cancelled"}, true));
  EXPECT_FALSE(
      recovery_.load_failed(kPlanner, {std::string(e::kPolicyDomain), 102, "policy"}, true));
  EXPECT_FALSE(recovery_.load_failed(unreachable_page_address(), refused(), true));
  desktop_.run_queued();
  EXPECT_TRUE(desktop_.loads.empty());
  EXPECT_TRUE(desktop_.waiting.empty());
}

}  // namespace
}  // namespace plomira::shell
