#pragma once
// Starts tests/fixtures/https_server.py on a loopback port for one test and stops it afterwards.
//
//   plomira::testing::HttpsTestServer server;                  // HTTPS with the test CA's cert
//   server.set_routes({{"/latest.json", {{"status", 200}, {"body", "{...}"}}}});
//   auto url = server.url("/latest.json");                   //
//   https://localhost:<port>/latest.json auto seen = server.requests(); // what arrived, oldest
//   first
//
// Needs the unit_tests compile definitions PLOMIRA_TEST_SOURCE_DIR and PLOMIRA_TEST_PKI_DIR.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace plomira::testing {

inline std::string test_pki(std::string_view file) {
  return std::string(PLOMIRA_TEST_PKI_DIR) + "/" + std::string(file);
}

// A fresh directory under the system temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plomira-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A loopback port on which nothing listens: connections to it are refused.
inline std::uint16_t refused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class HttpsTestServer {
 public:
  enum class Mode { https, plain_http, proxy };
  struct Options {
    Mode mode = Mode::https;
    std::string cert = test_pki("server.pem");  // the key is the same name with ".key"
    std::string bind = "127.0.0.1";
  };

  HttpsTestServer() : HttpsTestServer(Options{}) {}
  explicit HttpsTestServer(Options options) : mode_(options.mode) {
    const auto port_file = (dir_.path() / "port").string();
    std::vector<std::string> args = {
        "python3",     std::string(PLOMIRA_TEST_SOURCE_DIR) + "/fixtures/https_server.py",
        "--cert",      options.cert,
        "--bind",      options.bind,
        "--port-file", port_file,
        "--routes",    routes_file(),
        "--log",       log_file()};
    if (mode_ == Mode::plain_http) args.push_back("--plain");
    if (mode_ == Mode::proxy) args.push_back("--proxy");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      throw std::runtime_error("could not start the test server");
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(port_file);
      if (in >> port_ && port_ != 0) return;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the test server ended at start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    throw std::runtime_error("the test server did not start");
  }
  ~HttpsTestServer() { stop(); }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://localhost:<port><path>" ("http://" for the plain and proxy modes).
  std::string url(std::string_view path = "/", std::string_view host = "localhost") const {
    return std::string(mode_ == Mode::https ? "https://" : "http://") + std::string(host) + ":" +
           std::to_string(port_) + std::string(path);
  }

  // Replaces every route; the server reads them again for each request.
  void set_routes(const nlohmann::json& routes) {
    const auto tmp = routes_file() + ".tmp";
    std::ofstream(tmp) << routes.dump();
    std::filesystem::rename(tmp, routes_file());
  }

  // Each request so far: {"method", "path", "query", "target", "headers": [[name, value], ...]}.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> seen;
    std::ifstream in(log_file());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) seen.push_back(nlohmann::json::parse(line));
    }
    return seen;
  }

  // Forgets the requests seen so far.
  void clear_requests() { std::ofstream(log_file(), std::ios::trunc); }

  // The value of header `name` (any case) in request `index`, or "<absent>".
  std::string request_header(std::size_t index, std::string_view name) const {
    auto seen = requests();
    if (index >= seen.size()) return "<no request>";
    for (const auto& header : seen[index]["headers"]) {
      const auto& key = header[0].get_ref<const std::string&>();
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return header[1].get<std::string>();
      }
    }
    return "<absent>";
  }

  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  std::string routes_file() const { return (dir_.path() / "routes.json").string(); }
  std::string log_file() const { return (dir_.path() / "requests.log").string(); }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  TempDir dir_;
  Mode mode_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace plomira::testing
