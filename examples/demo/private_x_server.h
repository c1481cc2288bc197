#pragma once

#include <sys/types.h>

#include <string>

// A private Xvfb started by the demo: one screen, the display number chosen
// by the server itself (-displayfd). The server is
// stopped by its pid when the object goes, and also if the demo dies (the
// child asks the kernel for a signal on its parent's death).
struct PrivateXServer {
  pid_t pid = -1;
  std::string display;  // ":N"
  ~PrivateXServer();
};

// Starts the server; on failure returns false with a message in `error`.
// The server's own messages go to `log_path`.
bool start_private_x_server(PrivateXServer& server, int width, int height,
                            const std::string& log_path, std::string& error);

void stop_private_x_server(PrivateXServer& server);
