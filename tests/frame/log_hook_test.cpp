// The diagnostics hook: with a callback installed, FFmpeg's logger (x264's
// lines included) and the library's own standard-error lines reach it, cut by
// its level; without one, everything goes where it always went.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "quelmo_codecs.h"
#include "support/stderr_capture.h"

namespace {

// Gathers what receive() is handed. The lock lets the callback append from whichever thread logs
// while a test searches the list.
struct Received {
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::string>> lines;

  bool any(int32_t level, const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [l, text] : lines) {
      if (l == level && text.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // A larger level number means a less severe message, so the maximum is the least severe one.
  // With no lines it returns QC_LOG_QUIET, which passes an upper bound check as well.
  int32_t least_severe() {
    std::lock_guard<std::mutex> lock(mutex);
    int32_t most = QC_LOG_QUIET;
    for (const auto& line : lines) most = std::max(most, line.first);
    return most;
  }
};

// The user pointer must be the Received given to QcSetLogHandler. The text is copied into a
// string, so nothing here needs the message after the call.
void receive(int32_t level, const char* message, void* user) {
  auto* received = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->lines.emplace_back(level, message);
}

class LogHook : public ::testing::Test {
 protected:
  // The handler outlives a test, while received is destroyed with the fixture. Removing it here,
  // even after a failed assertion, keeps later logging from writing into a dead object.
  void TearDown() override { QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr); }
  Received received;
};

void open_and_close_h264_encoder() {
  QcVideoEncoder* encoder = VideoEncoderOpen(0, 0, 64, 64, 30, 30, 23, 0, 0);
  ASSERT_NE(encoder, nullptr);
  VideoEncoderClose(encoder);
}

TEST_F(LogHook, FfmpegAndX264LinesReachTheCallbackAndNotStandardError) {
  QcSetLogHandler(receive, QC_LOG_INFO, &received);
  qc_test::StderrCapture err;
  open_and_close_h264_encoder();
  // Read after the encoder has closed, so lines logged on closing count too.
  const std::string written = err.text();
  // FFmpeg's libx264 wrapper hands x264's own lines to FFmpeg's logger.
  EXPECT_TRUE(received.any(QC_LOG_INFO, "[libx264 @ ")) << "x264's info lines missing";
  // Messages arrive with their line ends kept.
  EXPECT_TRUE(received.any(QC_LOG_INFO, "\n"));
  EXPECT_EQ(written.find("libx264"), std::string::npos) << written;
}

TEST_F(LogHook, LevelCutsLessSevereMessages) {
  QcSetLogHandler(receive, QC_LOG_ERROR, &received);
  open_and_close_h264_encoder();
  EXPECT_LE(received.least_severe(), QC_LOG_ERROR);
  EXPECT_FALSE(received.any(QC_LOG_INFO, "libx264"));
}

TEST_F(LogHook, OwnStandardErrorLinesGoToTheCallbackOnlyWhileOneIsInstalled) {
  const std::string message = "The value of input_bitNumber not supported ";
  {
    QcSetLogHandler(receive, QC_LOG_ERROR, &received);
    qc_test::StderrCapture err;
    EXPECT_EQ(AudioResamplerOpen(48000, 2, 24), nullptr);
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(received.any(QC_LOG_ERROR, message + "\n"));
  }
  // The first capture has ended with its block, so the second one alone sees the line return to
  // standard error.
  QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr);
  qc_test::StderrCapture err;
  EXPECT_EQ(AudioResamplerOpen(48000, 2, 24), nullptr);
  EXPECT_EQ(err.text(), message + "\n");
}

TEST_F(LogHook, WithoutACallbackFfmpegLogsToStandardErrorAsBefore) {
  QcSetLogHandler(receive, QC_LOG_INFO, &received);
  QcSetLogHandler(nullptr, QC_LOG_QUIET, nullptr);
  qc_test::StderrCapture err;
  open_and_close_h264_encoder();
  EXPECT_NE(err.text().find("[libx264 @ "), std::string::npos);
  EXPECT_TRUE(received.lines.empty());
}

}  // namespace
