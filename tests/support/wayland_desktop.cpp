#include "support/wayland_desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/xvfb_server.h"

namespace qc::test {

namespace {

constexpr int kUnavailable = 77;  // the rig's exit status for "cannot run here"

// A test program run from a Wayland desktop starts outside its session: the
// X11 tests beside the Wayland ones must reach their Xvfb, not the desktop's
// portal (which might show a dialog). The Wayland tests enter a rig's.
[[maybe_unused]] const bool left_the_desktop_session = [] {
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  return true;
}();

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv with stderr into the file at error_path; its exit status or -1.
int run_with_stderr(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& error_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  const pid_t pid = spawn_program(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

WaylandDesktop::WaylandDesktop(const std::string& size, bool stock_portal)
    : script_(std::string(QC_SOURCE_DIR) + "/scripts/wayland-rig.sh") {
  char pattern[] = "/tmp/qc-wayland-XXXXXX";
  if (!mkdtemp(pattern)) {
    why_ = "mkdtemp failed";
    return;
  }
  dir_ = pattern;
  const std::string errors = dir_ + ".errors";
  std::vector<std::string> env;
  if (stock_portal) env.push_back("QC_RIG_PORTAL=/usr/libexec/xdg-desktop-portal-wlr");
  const int status = run_with_stderr({script_, "start", dir_, size}, env, errors);
  why_ = read_file(errors);
  std::remove(errors.c_str());
  if (status == kUnavailable) {
    unavailable_ = true;
    return;
  }
  if (status != 0) return;
  std::ifstream lines(dir_ + "/env");
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos)
      env_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  running_ = !env_.empty();
}

WaylandDesktop::~WaylandDesktop() {
  leave();
  stop();
}

void WaylandDesktop::enter() {
  if (entered_) return;
  entered_ = true;
  saved_.clear();
  auto keep = [&](const std::string& key) {
    const char* value = std::getenv(key.c_str());
    saved_.emplace_back(key, value ? std::string(1, '=') + value : std::string());
  };
  for (const auto& [key, value] : env_) {
    keep(key);
    setenv(key.c_str(), value.c_str(), 1);
  }
  keep("DISPLAY");
  unsetenv("DISPLAY");
}

void WaylandDesktop::leave() {
  if (!entered_) return;
  entered_ = false;
  // An empty saved value was unset; "=value" was set.
  for (const auto& [key, value] : saved_) {
    if (value.empty()) {
      unsetenv(key.c_str());
    } else {
      setenv(key.c_str(), value.c_str() + 1, 1);
    }
  }
  saved_.clear();
}

int WaylandDesktop::swaymsg(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"swaymsg", "-q"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  for (const auto& [key, value] : env_) env.push_back(key + "=" + value);
  return run_program(argv, env);
}

bool WaylandDesktop::paint(uint32_t rgb) const {
  char colour[8];
  std::snprintf(colour, sizeof(colour), "#%06x", rgb & 0xffffff);
  return swaymsg({"output", "HEADLESS-1", "bg", colour, "solid_color"}) == 0;
}

std::string WaylandDesktop::portal_log() const {
  return read_file(dir_ + "/log/xdpw");
}

bool WaylandDesktop::signal_portal(int signal) const {
  std::ifstream pids(dir_ + "/pids");
  pid_t pid = 0;
  long long started = 0;  // the rig's check that the pid is still its own
  while (pids >> pid >> started) {
    // argv[0] as the rig started it; the wlroots back end has a longer name.
    const std::string command = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (command.compare(0, command.find('\0'), "/usr/libexec/xdg-desktop-portal") == 0) {
      return kill(pid, signal) == 0;
    }
  }
  return false;
}

void WaylandDesktop::stop() {
  if (!running_ && dir_.empty()) return;
  running_ = false;
  if (!dir_.empty()) run_program({script_, "stop", dir_});
  dir_.clear();
}

}  // namespace qc::test
