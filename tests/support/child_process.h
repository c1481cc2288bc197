// Programs the tests start: the test's own environment with some entries
// added or replaced.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace qc::test {

// Starts argv (no shell; the program looked up on PATH) with env's "K=V"
// entries in place of the test's own of those names, and the file actions
// (may be null). The child's pid, or -1.
pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const posix_spawn_file_actions_t* actions);

// Runs argv as spawn_program does and waits for it: its exit status, or -1.
int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

}  // namespace qc::test
