/*
 * Runs Xvfb as a child process, learns its display number through a pipe, and later stops it by
 * pid. The start call blocks until the number has arrived as a full line or the attempt has
 * failed. A pid of -1 means there is no child to stop, so stopping twice does no harm.
 */
#include "private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDisplayFd = 3;
// Applies to each poll, and so to each byte awaited, not to the start as a whole.
constexpr int kStartTimeoutMs = 15000;

}  // namespace

PrivateXServer::~PrivateXServer() {
  stop_private_x_server(*this);
}

bool start_private_x_server(PrivateXServer& server, int width, int height,
                            const std::string& log_path, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(kDisplayFd),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  // These pointers lead into the strings of `args`, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  // Everything the child needs is prepared before the fork: after it, only
  // async-signal-safe calls.
  const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    if (log_fd >= 0) close(log_fd);
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, its death signal would never come; a changed
    // parent pid reveals that.
    if (getppid() != parent) _exit(127);
    dup2(fds[1], kDisplayFd);  // dup2 clears close-on-exec on the copy
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(log_fd >= 0 ? log_fd : null_fd, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; the parent reads 127 as "cannot run Xvfb".
    _exit(127);
  }
  // While the parent held its own write end, a child's death would not end the pipe, and the loop
  // below would sit out the timeout.
  close(fds[1]);
  if (log_fd >= 0) close(log_fd);
  server.pid = pid;

  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  bool line_ended = false;
  while (!line_ended && poll(&p, 1, kStartTimeoutMs) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') {
      line_ended = true;
    } else {
      number.push_back(c);
    }
  }
  close(fds[0]);
  if (!line_ended || number.empty()) {
    // A child that has already exited keeps its exit status until waitpid, so this signal does not
    // hide a 127.
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    server.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      error = "cannot run Xvfb: is it installed? (scripts/install-deps.sh installs it)";
    } else {
      error = "Xvfb did not start (its messages are in " + log_path + ")";
    }
    return false;
  }
  server.display = ":" + number;
  return true;
}

void stop_private_x_server(PrivateXServer& server) {
  // kill treats 0 and -1 as whole groups of processes, so such a pid must not reach it.
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  int status = 0;
  while (waitpid(server.pid, &status, 0) < 0 && errno == EINTR) {
  }
  server.pid = -1;
}
