// Opening a window decoder on the scriptable device: every failing step with
// its LastErrorCode and message, what each failure leaves behind, the choice
// of decoder device and configuration, and the pool's shape.
#include <gtest/gtest.h>

#include <functional>

#include "video_decode/window/decoder_profiles.h"
#include "window_fixture.h"

namespace qc::test {
namespace {

using Lines = std::vector<std::string>;

struct DeviceFailure {
  FakeStep step;
  DeviceCreateResult result;
  int32_t code;
  const char* message;
};

const DeviceFailure kDeviceFailures[] = {
    {FakeStep::kLoadDirect3D9, {}, QC_ERROR_D3D9_LOAD, "Failed to load D3D9 library\n"},
    {FakeStep::kLoadDxva2, {}, QC_ERROR_DXVA2_LOAD, "Failed to load DXVA2 library\n"},
    {FakeStep::kFindDirect3DCreate9,
     {},
     QC_ERROR_D3D9_CREATE_MISSING,
     "Failed to locate Direct3DCreate9\n"},
    {FakeStep::kFindCreateDeviceManager,
     {},
     QC_ERROR_DEVICE_MANAGER_MISSING,
     "Failed to locate DXVA2CreateDirect3DDeviceManager9\n"},
    {FakeStep::kCreateDirect3D, {}, QC_ERROR_D3D9_OBJECT, "Failed to create IDirect3D object\n"},
    {FakeStep::kCreateDevice, DeviceCreateResult::kOutOfVideoMemory,
     QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY, "Failed to create Direct3D device\n"},
    {FakeStep::kCreateDevice, DeviceCreateResult::kNotAvailable, QC_ERROR_DEVICE_NOT_AVAILABLE,
     "Failed to create Direct3D device\n"},
    {FakeStep::kCreateDevice, DeviceCreateResult::kDeviceLost, QC_ERROR_DEVICE_LOST,
     "Failed to create Direct3D device\n"},
    {FakeStep::kCreateDevice, DeviceCreateResult::kOtherError, QC_ERROR_DEVICE_OTHER,
     "Failed to create Direct3D device\n"},
    {FakeStep::kCreateDeviceManager,
     {},
     QC_ERROR_DEVICE_MANAGER,
     "Failed to create Direct3D device manager\n"},
    {FakeStep::kResetDevice,
     {},
     QC_ERROR_DEVICE_BIND,
     "Failed to bind Direct3D device to device manager\n"},
    {FakeStep::kOpenDeviceHandle, {}, QC_ERROR_DEVICE_HANDLE, "Failed to open device handle\n"},
    {FakeStep::kGetDecoderService,
     {},
     QC_ERROR_DECODER_SERVICE,
     "Failed to create IDirectXVideoDecoderService\n"},
};

TEST_F(FakeWindowTest, EachDeviceCreationFailureHasItsCodeAndMessageAndLeavesNothing) {
  for (const DeviceFailure& f : kDeviceFailures) {
    SCOPED_TRACE(f.code);
    fake.record = {};
    fake.script.failing_step = f.step;
    fake.script.device_failure = f.result;
    log.clear();
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(last_error(), f.code);
    EXPECT_EQ(log.own_lines(), Lines{f.message});
    for (const auto& line : log.lines()) {
      if (!line.has_context) {
        EXPECT_EQ(line.level, AV_LOG_VERBOSE);
        EXPECT_EQ(line.last_error_code, f.code) << "code recorded before the message";
      }
    }
    EXPECT_EQ(fake.record.live_objects, 0);
  }
}

TEST_F(FakeWindowTest, MissingSecondLibraryUnloadsTheFirst) {
  fake.script.failing_step = FakeStep::kLoadDxva2;
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(last_error(), QC_ERROR_DXVA2_LOAD);
  EXPECT_EQ(fake.record.calls, (Lines{"create download device", "create download frames",
                                      "load d3d9", "load dxva2", "free d3d9"}));
}

struct DecoderFailure {
  const char* name;
  std::function<void(FakeVideoScript&)> script;
  int codec;
  int32_t code;
  const char* message;
};

TEST_F(FakeWindowTest, EachDecoderCreationFailureHasItsCodeAndMessage) {
  const DecoderFailure failures[] = {
      {"guids", [](auto& s) { s.failing_step = FakeStep::kGetDecoderGuids; }, 0,
       QC_ERROR_DECODER_GUIDS, "Failed to retrieve decoder device GUIDs\n"},
      {"no device", [](auto& s) { s.guids.clear(); }, 0, QC_ERROR_NO_DECODER_DEVICE,
       "No decoder device for codec found\n"},
      {"configs", [](auto& s) { s.failing_step = FakeStep::kGetDecoderConfigs; }, 0,
       QC_ERROR_DECODER_CONFIGURATION, "Unable to retrieve decoder configurations\n"},
      {"no config", [](auto& s) { s.configs = {make_config(2, false)}; }, 1,
       QC_ERROR_DECODER_CONFIGURATION, "No valid decoder configuration available\n"},
      {"surfaces", [](auto& s) { s.failing_step = FakeStep::kCreateSurfaces; }, 0,
       QC_ERROR_VIDEO_SURFACES, "Failed to create 20 video surfaces\n"},
      {"decoder", [](auto& s) { s.failing_step = FakeStep::kCreateDecoder; }, 1,
       QC_ERROR_DXVA2_DECODER, "Failed to create DXVA2 video decoder\n"},
  };
  for (const DecoderFailure& f : failures) {
    SCOPED_TRACE(f.name);
    fake.script = FakeVideoScript{};
    fake.script.guids = {kModeH264E, kModeHevcMain};
    fake.script.render_targets = {{kModeH264E, {kFormatNv12}}, {kModeHevcMain, {kFormatNv12}}};
    fake.script.configs = {make_config(1, false)};
    f.script(fake.script);
    fake.record = {};
    log.clear();
    EXPECT_EQ(open(f.codec), nullptr);
    EXPECT_EQ(last_error(), f.code);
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
    EXPECT_EQ(fake.count_calls("free d3d9"), 1);
    EXPECT_EQ(fake.count_calls("free dxva2"), 1);
  }
}

// Fails the n-th call of one FFmpeg step.
int g_call = 0;
int g_fail_at = 0;
bool fail_now() {
  return ++g_call == g_fail_at;
}

FfmpegCalls failing(void (*patch)(FfmpegCalls&), int fail_at) {
  g_call = 0;
  g_fail_at = fail_at;
  FfmpegCalls calls = real_ffmpeg_calls();
  patch(calls);
  return calls;
}

struct FfmpegFailure {
  const char* name;
  void (*patch)(FfmpegCalls&);
  int fail_at;
  int32_t code;  // 0: no code is set
};

const FfmpegFailure kFfmpegFailures[] = {
    {"find decoder",
     [](FfmpegCalls& c) { c.find_decoder = [](AVCodecID) -> const AVCodec* { return nullptr; }; },
     1, QC_ERROR_NO_DECODER},
    {"context",
     [](FfmpegCalls& c) {
       c.alloc_context = [](const AVCodec*) -> AVCodecContext* { return nullptr; };
     },
     1, QC_ERROR_CONTEXT_ALLOCATION},
    {"open",
     [](FfmpegCalls& c) {
       c.open_codec = [](AVCodecContext*, const AVCodec*, AVDictionary**) {
         return AVERROR(EINVAL);
       };
     },
     1, QC_ERROR_DECODER_OPEN},
    {"working frame",
     [](FfmpegCalls& c) { c.frame_alloc = [] { return fail_now() ? nullptr : av_frame_alloc(); }; },
     1, QC_ERROR_FRAME_ALLOCATION},
    {"working buffers",
     [](FfmpegCalls& c) {
       c.frame_get_buffer = [](AVFrame* f, int a) {
         return fail_now() ? AVERROR(ENOMEM) : av_frame_get_buffer(f, a);
       };
     },
     1, QC_ERROR_FRAME_BUFFERS},
    {"working writable",
     [](FfmpegCalls& c) {
       c.frame_make_writable = [](AVFrame* f) {
         return fail_now() ? AVERROR(ENOMEM) : av_frame_make_writable(f);
       };
     },
     1, QC_ERROR_FRAME_WRITABLE},
    {"transfer frame",
     [](FfmpegCalls& c) { c.frame_alloc = [] { return fail_now() ? nullptr : av_frame_alloc(); }; },
     2, QC_ERROR_TRANSFER_FRAME_BUFFERS},
    {"transfer buffers",
     [](FfmpegCalls& c) {
       c.frame_get_buffer = [](AVFrame* f, int a) {
         return fail_now() ? AVERROR(ENOMEM) : av_frame_get_buffer(f, a);
       };
     },
     2, QC_ERROR_TRANSFER_FRAME_BUFFERS},
    {"transfer writable",
     [](FfmpegCalls& c) {
       c.frame_make_writable = [](AVFrame* f) {
         return fail_now() ? AVERROR(ENOMEM) : av_frame_make_writable(f);
       };
     },
     2, QC_ERROR_TRANSFER_FRAME_WRITABLE},
    {"packet",
     [](FfmpegCalls& c) {
       c.packet_alloc = [] { return fail_now() ? nullptr : av_packet_alloc(); };
     },
     1, QC_ERROR_PACKET_ALLOCATION},
    {"surface arrays",
     [](FfmpegCalls& c) {
       c.calloc = [](size_t n, size_t s) { return fail_now() ? nullptr : av_calloc(n, s); };
     },
     2, QC_ERROR_SURFACE_ARRAYS},
    // The host's own record, the accelerator context and the surface
    // wrappers set no code.
    {"device context",
     [](FfmpegCalls& c) {
       c.mallocz = [](size_t s) { return fail_now() ? nullptr : av_mallocz(s); };
     },
     1, 0},
    {"accelerator context",
     [](FfmpegCalls& c) {
       c.mallocz = [](size_t s) { return fail_now() ? nullptr : av_mallocz(s); };
     },
     2, 0},
};

TEST_F(FakeWindowTest, EachFfmpegStepFailureHasItsCodeAndReleasesTheRecord) {
  for (const FfmpegFailure& f : kFfmpegFailures) {
    SCOPED_TRACE(f.name);
    record_last_error(4242);
    const FfmpegCalls calls = failing(f.patch, f.fail_at);
    log.clear();
    EXPECT_EQ(open(0, 1280, 720, calls), nullptr);
    EXPECT_EQ(last_error(), f.code ? f.code : 4242);
    if (f.code == QC_ERROR_SURFACE_ARRAYS) {
      EXPECT_EQ(log.own_lines(), (Lines{"Unable to allocate surface arrays\n",
                                        "Error creating the DXVA2 decoder\n"}));
      EXPECT_EQ(log.lines().at(0).last_error_code, QC_ERROR_SURFACE_ARRAYS)
          << "code recorded before the message";
    } else {
      EXPECT_EQ(log.own_lines(), Lines{});
    }
    EXPECT_EQ(fake.record.live_objects, 0);
  }
}

TEST_F(FakeWindowTest, DownloadContextFailuresSetNoCode) {
  for (FakeStep step : {FakeStep::kCreateDownloadDevice, FakeStep::kCreateDownloadFrames}) {
    record_last_error(QC_ERROR_D3D9_CREATE_MISSING);
    fake.script.failing_step = step;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(last_error(), QC_ERROR_D3D9_CREATE_MISSING);
    EXPECT_EQ(fake.count_calls("load d3d9"), 0);
  }
}

TEST_F(FakeWindowTest, LastErrorCodeSurvivesALaterSuccess) {
  fake.script.failing_step = FakeStep::kLoadDxva2;
  EXPECT_EQ(open(), nullptr);
  fake.script.failing_step.reset();
  EXPECT_NE(open(), nullptr);
  EXPECT_EQ(last_error(), QC_ERROR_DXVA2_LOAD);
}

TEST_F(FakeWindowTest, OpeningPrintsTheAdapterAndOutputFormatsOnStandardOutput) {
  fake.script.render_targets = {
      {kModeH264E, {make_fourcc('P', '0', '1', '0'), kFormatYv12, kFormatNv12}}};
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(out,
            "Using HWAccel device 0\n"
            "808530000 is supported for output (P010)\n"
            "YV12 is supported for output\n"
            "NV12 is supported for output\n");
}

TEST_F(FakeWindowTest, DeviceIsMadeForTheWindowAtTheOpeningSize) {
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
  EXPECT_EQ(fake.call_index("create direct3d 32") + 1, fake.call_index("get display mode"));
  EXPECT_EQ(object->codec_context->thread_count, 1);
  EXPECT_NE(object->transfer_frame, nullptr);
  EXPECT_EQ(object->transfer_frame->format, AV_PIX_FMT_NV12);
}

TEST_F(FakeWindowTest, BehaviourFlagsFollowTheAdapterCapabilities) {
  struct Case {
    bool caps_fail;
    uint32_t caps;
    uint32_t flags;
  };
  for (const Case& c : {Case{true, 0, 0x24}, Case{false, 0, 0x26},
                        Case{false, kDevCapsHwTransformAndLight, 0x46}}) {
    fake.script.failing_step = c.caps_fail ? std::optional(FakeStep::kGetDeviceCaps) : std::nullopt;
    fake.script.device_caps = c.caps;
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(fake.record.behaviour_flags, c.flags);
  }
}

TEST_F(FakeWindowTest, ClosingReleasesEverythingInOrder) {
  WindowDecoder* object = open();
  ASSERT_NE(object, nullptr);
  fake.record.calls.clear();
  close(object);
  EXPECT_EQ(fake.record.calls,
            (Lines{"release decoder service", "close device handle 5", "release device manager",
                   "release device", "release direct3d", "free d3d9", "free dxva2"}));
}

struct ModeCase {
  const char* name;
  int codec;
  std::vector<VideoGuid> guids;
  std::vector<std::pair<VideoGuid, std::vector<uint32_t>>> targets;
  std::optional<VideoGuid> chosen;  // none: 2012
};

TEST_F(FakeWindowTest, DecoderDeviceIsTheFirstTableRowOfferingNv12) {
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
    ::testing::internal::CaptureStdout();
    WindowDecoder* object = open(c.codec);
    ::testing::internal::GetCapturedStdout();
    if (c.chosen) {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(fake.record.decoder_guid, *c.chosen);
      EXPECT_EQ(host(object).context->decoder_guid, *c.chosen);
      const auto* accelerator =
          static_cast<AcceleratorContext*>(object->codec_context->hwaccel_context);
      EXPECT_EQ(accelerator->workaround, *c.chosen == kModeIntelH264E ? 2u : 0u);
      EXPECT_EQ(accelerator->surface_count, 20u);
      EXPECT_EQ(accelerator->cfg, &host(object).context->decoder_config);
      EXPECT_EQ(accelerator->decoder, host(object).context->decoder);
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

TEST_F(FakeWindowTest, ConfigurationWithTheHighestScoreWins) {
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

TEST(DecoderProfiles, ScoresAlignmentsAndCounts) {
  EXPECT_EQ(score_decoder_config(make_config(1, false), AV_CODEC_ID_HEVC), 17);
  EXPECT_EQ(score_decoder_config(make_config(2, false), AV_CODEC_ID_H264), 18);
  EXPECT_EQ(score_decoder_config(make_config(2, false), AV_CODEC_ID_HEVC), 0);
  EXPECT_EQ(score_decoder_config(make_config(1, true), AV_CODEC_ID_H264), 1);
  EXPECT_EQ(surface_alignment(AV_CODEC_ID_MPEG2VIDEO), 32);
  EXPECT_EQ(surface_alignment(AV_CODEC_ID_HEVC), 128);
  EXPECT_EQ(surface_alignment(AV_CODEC_ID_H264), 16);
  EXPECT_EQ(surface_count(AV_CODEC_ID_H264, 1, 0), 20);
  EXPECT_EQ(surface_count(AV_CODEC_ID_VP9, 1, 0), 12);
  EXPECT_EQ(surface_count(AV_CODEC_ID_VC1, 1, 0), 6);
  EXPECT_EQ(surface_count(AV_CODEC_ID_HEVC, 4, FF_THREAD_FRAME), 24);
  EXPECT_EQ(adapter_from_device_name("dxva2"), 0);
  EXPECT_EQ(adapter_from_device_name("  +12x"), 12);
  EXPECT_EQ(adapter_from_device_name("-3"), -3);
}

TEST_F(FakeWindowTest, SurfacesAreTheCodedSizeRaisedToTheCodecAlignment) {
  struct Case {
    int codec, width, height;
    uint32_t surface_width, surface_height;
  };
  for (const Case& c : {Case{0, 1280, 720, 1280, 720}, Case{1, 1280, 720, 1280, 768},
                        Case{0, 1920, 1080, 1920, 1088}, Case{1, 1920, 1080, 1920, 1152}}) {
    ASSERT_NE(open(c.codec, c.width, c.height), nullptr);
    EXPECT_EQ(fake.record.surface_width, c.surface_width);
    EXPECT_EQ(fake.record.surface_height, c.surface_height);
    EXPECT_EQ(fake.record.surface_back_buffers, 19u);
    EXPECT_EQ(fake.record.decoder_surface_count, 20u);
  }
}

TEST_F(FakeWindowTest, SurfaceSizeOfTheLargestOpeningSizeDoesNotOverflow) {
  // The device takes any size; FFmpeg then refuses to open at it.
  EXPECT_EQ(open(1, INT32_MAX, INT32_MAX), nullptr);
  EXPECT_EQ(fake.record.surface_width, 1u << 31);
  EXPECT_EQ(fake.record.surface_height, 1u << 31);
  EXPECT_EQ(last_error(), QC_ERROR_DECODER_OPEN);
}

}  // namespace
}  // namespace qc::test

namespace qc::test {
namespace {

// FFmpeg knows the stream's coded size when it asks for a format: a stream
// coded taller than its pool (interlaced H.264: 240 rows coded as 256) or
// larger than the opening size gets surfaces that hold it; one that fits
// keeps its pool, and one above the plain decoder's picture bound is
// refused with the pool left as it was.
TEST_F(FakeWindowTest, FormatCallbackFitsThePoolToTheStreamsCodedSize) {
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open(0, 320, 240);
  ASSERT_NE(object, nullptr);
  AVCodecContext* context = object->codec_context.get();
  struct Case {
    int width, height, coded_width, coded_height;
    int pools_made;  // since opening
    uint32_t surface_width, surface_height;
    bool refused;
  };
  const Case cases[] = {
      {320, 240, 320, 240, 0, 320, 240, false},          {320, 240, 320, 256, 1, 320, 256, false},
      {320, 240, 320, 256, 1, 320, 256, false},        // already fits
      {640, 480, 640, 480, 2, 640, 480, false},        // beyond the opening size
      {320, 180, 320, 192, 2, 640, 480, false},        // smaller again: the pool holds it
      {8192, 4352, 8192, 4352, 3, 8192, 4352, false},  // the bound itself
      {8192, 4354, 8192, 4368, 3, 8192, 4352, true},   // one row pair above it
      {65536, 65536, 65536, 65536, 3, 8192, 4352, true},
  };
  const int opened_with = fake.count_calls("create surfaces");
  const AVPixelFormat offered[] = {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    context->width = c.width;
    context->height = c.height;
    context->coded_width = c.coded_width;
    context->coded_height = c.coded_height;
    const AVPixelFormat chosen = window_get_format(context, offered);
    EXPECT_EQ(chosen == AV_PIX_FMT_NONE, c.refused);
    EXPECT_EQ(fake.count_calls("create surfaces") - opened_with, c.pools_made);
    EXPECT_EQ(object->host->context->surface_width, c.surface_width);
    EXPECT_EQ(object->host->context->surface_height, c.surface_height);
    EXPECT_EQ(object->host->context->count, 20u);
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace qc::test
