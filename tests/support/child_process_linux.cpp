/*
 * Builds a child's argument and environment arrays and starts it with posix_spawnp; run_program
 * then waits for that child and turns its wait status into an exit code.
 */
#include <sys/wait.h>

#include <cstring>

#include "support/child_process.h"

extern char** environ;

namespace qc::test {

namespace {

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                    const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool overridden = false;
    for (const auto& x : extra_env) {
      // The key keeps its '=', so "PATH=/x" replaces the test's PATH entry but leaves one such as
      // PATHS alone.
      const auto key = x.substr(0, x.find('=') + 1);
      if (std::strncmp(*e, key.c_str(), key.size()) == 0) overridden = true;
    }
    if (!overridden) env.emplace_back(*e);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<std::string> args_copy = argv;
  auto args = c_strings(args_copy);
  // Both arrays only point into args_copy and env, so neither vector may change before the spawn.
  auto envp = c_strings(env);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const pid_t pid = spawn_program(argv, env, nullptr);
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qc::test
