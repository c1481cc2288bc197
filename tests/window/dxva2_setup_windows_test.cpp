// The Direct3D 9 and DXVA2 setup of the Windows presenter and decoder service
// on scripted calls: every failing step with its LastErrorCode and message,
// what each failure leaves behind, the device's parameters, the choice of
// decoder device and configuration, and the drawing of a picture.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/last_error.h"
#include "platform/windows/dxva2_profiles.h"
#include "support/fake_d3d9_calls.h"
#include "support/ffmpeg_log_capture.h"
#include "video_decode/window/accelerator_host.h"
#include "video_decode/window/presenter.h"
#include "video_decode/window/window_decoder.h"

namespace qc::test {
namespace {

using Lines = std::vector<std::string>;

inline constexpr uint64_t kFakeWindow = 0x400001;

// Device calls go to the scripted `fake`, while codec contexts, frames and log lines come from the
// real FFmpeg. A test sets `fake.script`, calls `open()`, then reads what happened from
// `fake.record`, `log`, `stdout_` and `last_error()`. Objects that opened stay tracked until
// `close()` or TearDown releases them.
class Dxva2SetupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Objects a test left open are released before the count below, so a nonzero count means a
    // real leak and not merely an open decoder.
    for (WindowDecoder* object : opened_) release_window_decoder(object);
    opened_.clear();
    // The count lives in `fake.record`, so a test may replace the whole record only while no
    // object is open. Otherwise the later releases would be counted against a record that never
    // saw the creations.
    EXPECT_EQ(fake.record.live_objects, 0) << "objects of the device left alive";
  }

  // Returns null when opening fails, and only a non-null object is tracked for release. Codec 0
  // selects H.264 and 1 selects HEVC. Standard output is captured around the call, because opening
  // prints the adapter and formats there, and the capture must end before the next `open()` since
  // GoogleTest allows one at a time.
  WindowDecoder* open(int codec = 0, int width = 1280, int height = 720) {
    ::testing::internal::CaptureStdout();
    WindowDecoder* object =
        open_window_decoder(fake.api(), real_ffmpeg_calls(), kFakeWindow, codec, width, height);
    stdout_ = ::testing::internal::GetCapturedStdout();
    if (object) opened_.push_back(object);
    return object;
  }

  // The object leaves the tracking list first, so TearDown does not release it a second time.
  void close(WindowDecoder* object) {
    std::erase(opened_, object);
    release_window_decoder(object);
  }

  // Dereferences both pointers unchecked, so it may be used only after `open()` returned an object
  // that still has its host.
  static AcceleratorHost& host(WindowDecoder* object) { return *object->host; }

  FakeD3d9 fake;
  FfmpegLogCapture log;
  std::string stdout_;

 private:
  std::vector<WindowDecoder*> opened_;
};

struct DeviceFailure {
  FakeD3d9Step step;
  // Matters only in the rows whose step is `kCreateDevice`; the other rows leave it
  // value-initialized.
  DeviceCreateResult result;
  int32_t code;
  const char* message;
};

// The four `kCreateDevice` rows share one message, so only the recorded code tells an
// out-of-memory device from a lost or unavailable one.
const DeviceFailure kDeviceFailures[] = {
    {FakeD3d9Step::kLoadDirect3D9, {}, QC_ERROR_D3D9_LOAD, "Failed to load D3D9 library\n"},
    {FakeD3d9Step::kLoadDxva2, {}, QC_ERROR_DXVA2_LOAD, "Failed to load DXVA2 library\n"},
    {FakeD3d9Step::kFindDirect3DCreate9,
     {},
     QC_ERROR_D3D9_CREATE_MISSING,
     "Failed to locate Direct3DCreate9\n"},
    {FakeD3d9Step::kFindCreateDeviceManager,
     {},
     QC_ERROR_DEVICE_MANAGER_MISSING,
     "Failed to locate DXVA2CreateDirect3DDeviceManager9\n"},
    {FakeD3d9Step::kCreateDirect3D,
     {},
     QC_ERROR_D3D9_OBJECT,
     "Failed to create IDirect3D object\n"},
    {FakeD3d9Step::kCreateDevice, DeviceCreateResult::kOutOfVideoMemory,
     QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY, "Failed to create Direct3D device\n"},
    {FakeD3d9Step::kCreateDevice, DeviceCreateResult::kNotAvailable, QC_ERROR_DEVICE_NOT_AVAILABLE,
     "Failed to create Direct3D device\n"},
    {FakeD3d9Step::kCreateDevice, DeviceCreateResult::kDeviceLost, QC_ERROR_DEVICE_LOST,
     "Failed to create Direct3D device\n"},
    {FakeD3d9Step::kCreateDevice, DeviceCreateResult::kOtherError, QC_ERROR_DEVICE_OTHER,
     "Failed to create Direct3D device\n"},
    {FakeD3d9Step::kCreateDeviceManager,
     {},
     QC_ERROR_DEVICE_MANAGER,
     "Failed to create Direct3D device manager\n"},
    {FakeD3d9Step::kResetDevice,
     {},
     QC_ERROR_DEVICE_BIND,
     "Failed to bind Direct3D device to device manager\n"},
    {FakeD3d9Step::kOpenDeviceHandle, {}, QC_ERROR_DEVICE_HANDLE, "Failed to open device handle\n"},
    {FakeD3d9Step::kGetDecoderService,
     {},
     QC_ERROR_DECODER_SERVICE,
     "Failed to create IDirectXVideoDecoderService\n"},
};

TEST_F(Dxva2SetupTest, EachDeviceCreationFailureHasItsCodeAndMessageAndLeavesNothing) {
  for (const DeviceFailure& f : kDeviceFailures) {
    SCOPED_TRACE(f.code);
    // Clearing the record here is sound because the previous round's `open()` returned null and
    // left no object to be released later.
    fake.record = {};
    fake.script.failing_step = f.step;
    fake.script.device_failure = f.result;
    log.clear();
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(last_error(), f.code);
    EXPECT_EQ(log.own_lines(), Lines{f.message});
    // Lines without a context are the decoder's own. Each carries the last error code as it stood
    // when the line was logged, which is how the order of recording and logging can be checked
    // after the fact.
    for (const auto& line : log.lines()) {
      if (!line.has_context) {
        EXPECT_EQ(line.level, AV_LOG_VERBOSE);
        EXPECT_EQ(line.last_error_code, f.code) << "code recorded before the message";
      }
    }
    EXPECT_EQ(fake.record.live_objects, 0);
  }
}

TEST_F(Dxva2SetupTest, MissingSecondLibraryUnloadsTheFirst) {
  fake.script.failing_step = FakeD3d9Step::kLoadDxva2;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(last_error(), QC_ERROR_DXVA2_LOAD);
  // The exact list also shows that "free dxva2" is absent: a library that did not load must not be
  // unloaded. The download device and its frames are set up before either library is loaded.
  EXPECT_EQ(fake.record.calls, (Lines{"create download device", "create download frames",
                                      "load d3d9", "load dxva2", "free d3d9"}));
}

struct DecoderFailure {
  const char* name;
  // Applied on top of a script that would otherwise open successfully, so each row describes only
  // the one thing that goes wrong.
  std::function<void(FakeD3d9Script&)> script;
  int codec;
  int32_t code;
  const char* message;
};

TEST_F(Dxva2SetupTest, EachDecoderCreationFailureHasItsCodeAndMessage) {
  // The "no config" row depends on the codec. Its single configuration has raw value 2, which
  // scores 0 for HEVC and is rejected, whereas H.264 would accept it, so the row must use codec 1.
  const DecoderFailure failures[] = {
      {"guids", [](auto& s) { s.failing_step = FakeD3d9Step::kGetDecoderGuids; }, 0,
       QC_ERROR_DECODER_GUIDS, "Failed to retrieve decoder device GUIDs\n"},
      {"no device", [](auto& s) { s.guids.clear(); }, 0, QC_ERROR_NO_DECODER_DEVICE,
       "No decoder device for codec found\n"},
      {"configs", [](auto& s) { s.failing_step = FakeD3d9Step::kGetDecoderConfigs; }, 0,
       QC_ERROR_DECODER_CONFIGURATION, "Unable to retrieve decoder configurations\n"},
      {"no config", [](auto& s) { s.configs = {make_config(2, false)}; }, 1,
       QC_ERROR_DECODER_CONFIGURATION, "No valid decoder configuration available\n"},
      {"surfaces", [](auto& s) { s.failing_step = FakeD3d9Step::kCreateSurfaces; }, 0,
       QC_ERROR_VIDEO_SURFACES, "Failed to create 20 video surfaces\n"},
      {"decoder", [](auto& s) { s.failing_step = FakeD3d9Step::kCreateDecoder; }, 1,
       QC_ERROR_DXVA2_DECODER, "Failed to create DXVA2 video decoder\n"},
  };
  for (const DecoderFailure& f : failures) {
    SCOPED_TRACE(f.name);
    // Every round starts from a fresh script, or the failing step of the previous row would still
    // be set. The baseline offers one NV12 device for each codec and a configuration with raw
    // value 1, which both codecs accept. The row's change has to come after it to take effect.
    fake.script = FakeD3d9Script{};
    fake.script.guids = {kModeH264E, kModeHevcMain};
    fake.script.render_targets = {{kModeH264E, {kFormatNv12}}, {kModeHevcMain, {kFormatNv12}}};
    fake.script.configs = {make_config(1, false)};
    f.script(fake.script);
    fake.record = {};
    log.clear();
    EXPECT_EQ(open(f.codec), nullptr);
    EXPECT_EQ(last_error(), f.code);
    // Unlike a device failure, which logs one line, a decoder failure logs the step's message and
    // then the general one from its caller.
    EXPECT_EQ(log.own_lines(), (Lines{f.message, "Error creating the DXVA2 decoder\n"}));
    // The step records its code before it logs; the configuration choice
    // logs its own message before the caller records 2013.
    if (f.code != QC_ERROR_DECODER_CONFIGURATION) {
      for (const auto& line : log.lines()) {
        if (!line.has_context) {
          EXPECT_EQ(line.last_error_code, f.code) << line.text;
        }
      }
    }
    EXPECT_EQ(fake.record.live_objects, 0);
    // By this stage both libraries are loaded, so each must be unloaded exactly once; a second
    // unload would fail the test as surely as a missing one.
    EXPECT_EQ(fake.count_calls("free d3d9"), 1);
    EXPECT_EQ(fake.count_calls("free dxva2"), 1);
  }
}

TEST_F(Dxva2SetupTest, OpeningPrintsTheAdapterAndOutputFormatsOnStandardOutput) {
  // P010 is printed as a number because the format is its four characters packed with the first in
  // the low byte: 'P' 0x50, '0' 0x30, '1' 0x31, '0' 0x30 give 0x30313050, which is 808530000. The
  // printed lines keep the order of this list.
  fake.script.render_targets = {
      {kModeH264E, {make_fourcc('P', '0', '1', '0'), kFormatYv12, kFormatNv12}}};
  WindowDecoder* object = open();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(stdout_,
            "Using HWAccel device 0\n"
            "808530000 is supported for output (P010)\n"
            "YV12 is supported for output\n"
            "NV12 is supported for output\n");
}

TEST_F(Dxva2SetupTest, DeviceIsMadeForTheWindowAtTheOpeningSize) {
  // A size other than the default of `open()`, so the back buffer and sample width checked below
  // must have come from the arguments.
  WindowDecoder* object = open(0, 640, 360);
  ASSERT_NE(object, nullptr);
  const PresentParameters& p = fake.record.parameters;
  EXPECT_EQ(p.back_buffer_width, 640u);
  EXPECT_EQ(p.back_buffer_height, 360u);
  EXPECT_EQ(p.back_buffer_format, kFormatX8R8G8B8);
  EXPECT_EQ(p.back_buffer_count, 0u);
  EXPECT_EQ(p.swap_effect, kSwapEffectDiscard);
  EXPECT_EQ(p.window, kFakeWindow);
  EXPECT_TRUE(p.windowed);
  EXPECT_FALSE(p.enable_auto_depth_stencil);
  EXPECT_EQ(p.flags, kPresentFlagVideo);
  EXPECT_EQ(p.presentation_interval, kPresentIntervalImmediate);
  EXPECT_EQ(fake.record.focus_window, kFakeWindow);
  EXPECT_EQ(fake.record.config_desc.sample_width, 640u);
  EXPECT_EQ(fake.record.config_desc.format, kFormatNv12);
  // The two calls must be adjacent: the display mode is asked for directly after the Direct3D
  // object is made.
  EXPECT_EQ(fake.call_index("create direct3d 32") + 1, fake.call_index("get display mode"));
  EXPECT_EQ(object->codec_context->thread_count, 1);
  EXPECT_NE(object->transfer_frame, nullptr);
  EXPECT_EQ(object->transfer_frame->format, AV_PIX_FMT_NV12);
}

// The expected flags differ by single bits. When the capabilities cannot be read the result is
// 0x24; when they can, 0x02 is added, giving 0x26; with hardware transform and light, 0x20 gives
// way to 0x40, giving 0x46.
TEST_F(Dxva2SetupTest, BehaviourFlagsFollowTheAdapterCapabilities) {
  struct Case {
    bool caps_fail;
    uint32_t caps;
    uint32_t flags;
  };
  for (const Case& c : {Case{true, 0, 0x24}, Case{false, 0, 0x26},
                        Case{false, kDevCapsHwTransformAndLight, 0x46}}) {
    // The empty optional also clears the failure set by the first case, which would otherwise
    // carry over to the next two.
    fake.script.failing_step =
        c.caps_fail ? std::optional(FakeD3d9Step::kGetDeviceCaps) : std::nullopt;
    fake.script.device_caps = c.caps;
    // These objects stay open together until TearDown. The record is not cleared between rounds,
    // so the live count stays right, and the flags read are those of the latest device.
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(fake.record.behaviour_flags, c.flags);
  }
}

TEST_F(Dxva2SetupTest, ClosingReleasesEverythingInOrder) {
  WindowDecoder* object = open();
  ASSERT_NE(object, nullptr);
  // Only the call list is cleared. The live object count must survive for TearDown to check.
  fake.record.calls.clear();
  close(object);
  // Objects go in reverse order of dependency, and the libraries come last because the objects
  // released before them are implemented there.
  EXPECT_EQ(fake.record.calls,
            (Lines{"release decoder service", "close device handle 5", "release device manager",
                   "release device", "release direct3d", "free d3d9", "free dxva2"}));
}

struct ModeCase {
  const char* name;
  int codec;
  std::vector<VideoGuid> guids;
  // Output formats by device. A device in `guids` with no entry here has no listed formats, which
  // is what the "unlisted formats" case relies on.
  std::vector<std::pair<VideoGuid, std::vector<uint32_t>>> targets;
  std::optional<VideoGuid> chosen;  // none: 2012
};

TEST_F(Dxva2SetupTest, DecoderDeviceIsTheFirstTableRowOfferingNv12) {
  // The preference comes from the decoder's own table and not from the order in which the service
  // lists its devices. In the first case the service names E before F, both offer NV12, and F is
  // still chosen.
  const ModeCase cases[] = {
      {"F before E",
       0,
       {kModeH264E, kModeH264F},
       {{kModeH264E, {kFormatNv12}}, {kModeH264F, {kFormatNv12}}},
       kModeH264F},
      {"E with YV12 only", 0, {kModeH264E}, {{kModeH264E, {kFormatYv12}}}, std::nullopt},
      {"F without NV12, E with",
       0,
       {kModeH264F, kModeH264E},
       {{kModeH264F, {kFormatYv12}}, {kModeH264E, {kFormatNv12}}},
       kModeH264E},
      {"unlisted formats skip the row",
       0,
       {kModeH264F, kModeIntelH264E},
       {{kModeIntelH264E, {kFormatNv12}}},
       kModeIntelH264E},
      {"HEVC ignores H.264 rows",
       1,
       {kModeH264F, kModeHevcMain10},
       {{kModeH264F, {kFormatNv12}}, {kModeHevcMain10, {kFormatNv12}}},
       kModeHevcMain10},
      {"H.264 ignores HEVC rows",
       0,
       {kModeHevcMain},
       {{kModeHevcMain, {kFormatNv12}}},
       std::nullopt},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script.guids = c.guids;
    fake.script.render_targets = c.targets;
    fake.record = {};
    WindowDecoder* object = open(c.codec);
    if (c.chosen) {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(fake.record.decoder_guid, *c.chosen);
      EXPECT_EQ(host(object).context->decoder_guid, *c.chosen);
      const auto* accelerator =
          static_cast<AcceleratorContext*>(object->codec_context->hwaccel_context);
      // Of the devices chosen in these cases, only the Intel one needs a workaround value; the
      // others must leave it at 0.
      EXPECT_EQ(accelerator->workaround, *c.chosen == kModeIntelH264E ? 2u : 0u);
      EXPECT_EQ(accelerator->surface_count, 20u);
      // The addresses are compared, not the contents: FFmpeg's accelerator context points into the
      // host's context, so that context must stay in place while the codec uses it.
      EXPECT_EQ(accelerator->cfg, &host(object).context->decoder_config);
      EXPECT_EQ(accelerator->decoder, host(object).context->decoder);
      // Closing here keeps the next round's fresh record from receiving this object's releases.
      close(object);
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(last_error(), QC_ERROR_NO_DECODER_DEVICE);
    }
    // Every list the service handed out went back.
    EXPECT_EQ(fake.record.task_memory_live, 0);
  }
}

struct ConfigCase {
  const char* name;
  int codec;
  std::vector<DecoderConfig> configs;
  int chosen;  // index, or -1: 2013
};

// The first case scores 1 for the encrypted entry and 17 for the unencrypted one, so index 1 wins.
// With equal scores the earlier entry is kept, so a later one must score strictly higher to
// replace it.
TEST_F(Dxva2SetupTest, ConfigurationWithTheHighestScoreWins) {
  const ConfigCase cases[] = {
      {"unencrypted beats encrypted", 0, {make_config(1, true), make_config(1, false)}, 1},
      {"H.264 raw 2 beats raw 1", 0, {make_config(1, false), make_config(2, false)}, 1},
      {"HEVC never takes raw 2", 1, {make_config(2, false), make_config(1, true)}, 1},
      {"first of equal scores", 0, {make_config(1, true), make_config(1, true)}, 0},
      {"unknown raw value is skipped", 0, {make_config(3, false)}, -1},
      {"empty list", 0, {}, -1},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script.configs = c.configs;
    // The index is stamped into a field the cases leave alone, so that two otherwise identical
    // configurations can be told apart once one has been chosen.
    for (size_t i = 0; i < c.configs.size(); ++i) fake.script.configs[i].decoder_specific = i;
    WindowDecoder* object = open(c.codec);
    if (c.chosen >= 0) {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(fake.record.decoder_config.bitstream_raw, c.configs[c.chosen].bitstream_raw);
      EXPECT_EQ(fake.record.decoder_config.decoder_specific, c.chosen);
      close(object);
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(last_error(), QC_ERROR_DECODER_CONFIGURATION);
    }
  }
}

// An accepted raw value contributes itself and an unencrypted configuration adds 16: 1 + 16 = 17
// and 2 + 16 = 18. Raw 2 for HEVC gives 0 despite being unencrypted, so the bonus cannot rescue a
// configuration the codec does not accept.
TEST(DecoderProfiles, Scores) {
  EXPECT_EQ(score_decoder_config(make_config(1, false), AV_CODEC_ID_HEVC), 17);
  EXPECT_EQ(score_decoder_config(make_config(2, false), AV_CODEC_ID_H264), 18);
  EXPECT_EQ(score_decoder_config(make_config(2, false), AV_CODEC_ID_HEVC), 0);
  EXPECT_EQ(score_decoder_config(make_config(1, true), AV_CODEC_ID_H264), 1);
}

// A picture is stretched onto the back buffer fetched anew (the previous
// reference released first); a failed stretch, or none, leaves it cleared.
TEST_F(Dxva2SetupTest, DrawingStretchesOntoAFreshBackBufferOrClearsIt) {
  WindowDecoder* object = open();
  ASSERT_NE(object, nullptr);
  const AVPixelFormat offered[] = {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_NONE};
  // No packet is decoded in this test, so the format choice FFmpeg would trigger is made by hand
  // before a buffer is requested.
  window_get_format(object->codec_context.get(), offered);
  FramePtr picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_DXVA2_VLD;
  // Odd sizes are deliberate: the source rectangle is cut to even numbers, so 641 x 361 is drawn
  // as 640 x 360.
  picture->width = 641;
  picture->height = 361;
  AVCodecContext* context = object->codec_context.get();
  // Fills the picture from the surface pool; `data[3]` then holds the surface that the stretch
  // must receive.
  ASSERT_EQ(context->get_buffer2(context, picture.get(), 0), 0);
  fake.record.calls.clear();
  present_picture(host(object), picture.get());
  EXPECT_EQ(fake.record.calls,
            (Lines{"begin scene", "get back buffer", "stretch", "end scene", "present"}));
  EXPECT_EQ(fake.record.stretch_sources.back(), (VideoRect{0, 0, 640, 360}));
  EXPECT_EQ(fake.record.stretched_surfaces.back(),
            reinterpret_cast<VideoSurface*>(picture->data[3]));
  // Taken after the first drawing, so it already includes one back buffer reference. Had the
  // second drawing kept the old reference as well, the count would rise by one.
  const int live = fake.record.live_objects;
  present_picture(host(object), picture.get());
  EXPECT_EQ(fake.record.live_objects, live) << "one back-buffer reference at a time";

  // A failed stretch does not abandon the drawing: the clear follows it, and the scene is still
  // ended and presented.
  fake.script.failing_step = FakeD3d9Step::kStretch;
  fake.record.calls.clear();
  present_picture(host(object), picture.get());
  EXPECT_EQ(fake.record.calls, (Lines{"begin scene", "get back buffer", "stretch", "clear FF000000",
                                      "end scene", "present"}));
  // With the stretch working again, the clear expected below can come only from the picture having
  // no surface. The list then lacks "stretch" altogether, showing that it is not even attempted.
  fake.script.failing_step.reset();
  picture.reset();
  FramePtr plain(av_frame_alloc());
  plain->format = AV_PIX_FMT_YUV420P;
  plain->width = 64;
  plain->height = 64;
  ASSERT_EQ(av_frame_get_buffer(plain.get(), 0), 0);
  fake.record.calls.clear();
  present_picture(host(object), plain.get());
  EXPECT_EQ(fake.record.calls,
            (Lines{"begin scene", "get back buffer", "clear FF000000", "end scene", "present"}));
}

}  // namespace
}  // namespace qc::test
