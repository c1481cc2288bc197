/*
 * Starts an X server as a child process, learns its display number through a pipe, and ends it
 * with the object. The base constructor does the launching, while the Xvfb and Xephyr classes only
 * supply arguments and environment. A child that started but reported no number leaves ok() false,
 * yet the destructor still stops it.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace qc::test {

XServerProcess::XServerProcess(std::vector<std::string> argv, const std::vector<std::string>& env) {
  int fds[2];
  // Both ends close on exec, so the server inherits just the copy placed on fd 3.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server writes its display number to fd 3; keep our pipe end there.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  argv.insert(argv.begin() + 1, {"-displayfd", "3"});
  pid_ = spawn_program(argv, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that exits early causes end of file below instead
  // of a wait for the full timeout.
  close(fds[1]);
  if (pid_ <= 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The ten seconds apply to each wait for a byte, not to the whole number; "99" and a newline
  // give ":99".
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServerProcess::~XServerProcess() {
  if (pid_ <= 0) return;
  // A test may have left it stopped.
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaping the child here leaves no zombie behind.
  waitpid(pid_, &status, 0);
}

namespace {

std::vector<std::string> xvfb_argv(const std::string& screen,
                                   const std::vector<std::string>& extra_args, ServerReset reset) {
  std::vector<std::string> argv = {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp"};
  if (reset == ServerReset::never) argv.emplace_back("-noreset");
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  return argv;
}

}  // namespace

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra_args,
                       ServerReset reset)
    : XServerProcess(xvfb_argv(screen, extra_args, reset), {}) {}

// DISPLAY names the parent, where Xephyr opens its window as an ordinary client, so the parent
// must already be running.
XephyrServer::XephyrServer(const XServerProcess& parent, const std::string& screen)
    : XServerProcess({"Xephyr", "-screen", screen, "-nolisten", "tcp", "-noreset"},
                     {"DISPLAY=" + parent.display()}) {}

int XServerProcess::run(const std::vector<std::string>& argv) const {
  return run_program(argv, {"DISPLAY=" + display_});
}

}  // namespace qc::test
