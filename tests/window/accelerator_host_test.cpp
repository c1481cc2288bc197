// Opening a window decoder on the scriptable device: every failing step with
// its LastErrorCode and message, what each failure leaves behind, the notes
// on the console or the log handler, and the pool's shape.
#include <gtest/gtest.h>

#include <functional>

#include "video_decode/window/pool_size.h"
#include "window_fixture.h"

namespace qc::test {
namespace {

using Lines = std::vector<std::string>;

// One scripted failure and what it must leave behind: the device fails at step with status, and
// the decoder must then report code and log message. Status and code are separate because two
// statuses can map to one code.
struct StepFailure {
  FakeStep step;
  VideoStatus status;
  int32_t code;
  const char* message;
};

// The four presenter rows for the Direct3D device share one message and differ in status and code,
// so a failure here is traced by code rather than by text. Rows with the same step differ in the
// status the step returns.
const StepFailure kDeviceFailures[] = {
    {FakeStep::kLoadLibraries, VideoStatus::kLibraryMissing, QC_ERROR_LIBRARY_MISSING,
     "Failed to load a system library of the video device\n"},
    {FakeStep::kLoadLibraries, VideoStatus::kDirect3D9Load, QC_ERROR_D3D9_LOAD,
     "Failed to load D3D9 library\n"},
    {FakeStep::kLoadLibraries, VideoStatus::kDxva2Load, QC_ERROR_DXVA2_LOAD,
     "Failed to load DXVA2 library\n"},
    {FakeStep::kLoadLibraries, VideoStatus::kDirect3DCreateMissing, QC_ERROR_D3D9_CREATE_MISSING,
     "Failed to locate Direct3DCreate9\n"},
    {FakeStep::kLoadLibraries, VideoStatus::kDeviceManagerMissing, QC_ERROR_DEVICE_MANAGER_MISSING,
     "Failed to locate DXVA2CreateDirect3DDeviceManager9\n"},
    {FakeStep::kOpenPresenter, VideoStatus::kDirect3DObject, QC_ERROR_D3D9_OBJECT,
     "Failed to create IDirect3D object\n"},
    {FakeStep::kOpenPresenter, VideoStatus::kDeviceOutOfVideoMemory,
     QC_ERROR_DEVICE_OUT_OF_VIDEO_MEMORY, "Failed to create Direct3D device\n"},
    {FakeStep::kOpenPresenter, VideoStatus::kDeviceNotAvailable, QC_ERROR_DEVICE_NOT_AVAILABLE,
     "Failed to create Direct3D device\n"},
    {FakeStep::kOpenPresenter, VideoStatus::kDeviceLost, QC_ERROR_DEVICE_LOST,
     "Failed to create Direct3D device\n"},
    {FakeStep::kOpenPresenter, VideoStatus::kDeviceOther, QC_ERROR_DEVICE_OTHER,
     "Failed to create Direct3D device\n"},
    {FakeStep::kOpenService, VideoStatus::kDeviceManager, QC_ERROR_DEVICE_MANAGER,
     "Failed to create Direct3D device manager\n"},
    {FakeStep::kOpenService, VideoStatus::kDeviceBind, QC_ERROR_DEVICE_BIND,
     "Failed to bind Direct3D device to device manager\n"},
    {FakeStep::kOpenService, VideoStatus::kDeviceHandle, QC_ERROR_DEVICE_HANDLE,
     "Failed to open device handle\n"},
    {FakeStep::kOpenService, VideoStatus::kDecoderService, QC_ERROR_DECODER_SERVICE,
     "Failed to create IDirectXVideoDecoderService\n"},
};

TEST_F(FakeWindowTest, EachDeviceCreationFailureHasItsCodeAndMessageAndLeavesNothing) {
  for (const StepFailure& f : kDeviceFailures) {
    SCOPED_TRACE(f.code);
    // The calls and live objects add up in the record, and the fixture is shared by all rows.
    // Without this reset the counts below, which expect exactly 0 or 1, would include the earlier
    // rows.
    fake.record = {};
    fake.script.failing_step = f.step;
    fake.script.failure = f.status;
    log.clear();
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(last_error(), f.code);
    // The whole list is compared, so a second line after the message would fail as well as a
    // missing one.
    EXPECT_EQ(log.own_lines(), Lines{f.message});
    for (const auto& line : log.lines()) {
      if (!line.has_context) {
        EXPECT_EQ(line.level, AV_LOG_VERBOSE);
        // The code is captured at the moment the line is logged, so a log callback that asks for
        // the last error inside its call already sees the new one. Recording it after logging
        // would fail here even though the check on last_error() passes.
        EXPECT_EQ(line.last_error_code, f.code) << "code recorded before the message";
      }
    }
    EXPECT_EQ(fake.record.live_objects, 0);
    // What was made before the failing step is given back.
    EXPECT_EQ(fake.count_calls("free libraries"), f.step == FakeStep::kLoadLibraries ? 0 : 1);
    // A step that failed has nothing to close itself; what is undone is the steps before it.
    // Failing at the presenter gives one "free libraries" and no "close presenter", failing at the
    // service gives one of both, and failing at the libraries gives neither.
    EXPECT_EQ(fake.count_calls("close presenter"), f.step == FakeStep::kOpenService ? 1 : 0);
  }
}

// These fail once the service is open, inside the making of the pool. Two rows share
// QC_ERROR_DECODER_CONFIGURATION, so the test traces them by message. The 20 in the surfaces
// message is the number of surfaces asked for with codec 1, which the test opens.
const StepFailure kDecoderFailures[] = {
    {FakeStep::kCreatePool, VideoStatus::kDecoderGuids, QC_ERROR_DECODER_GUIDS,
     "Failed to retrieve decoder device GUIDs\n"},
    {FakeStep::kCreatePool, VideoStatus::kNoDecoderDevice, QC_ERROR_NO_DECODER_DEVICE,
     "No decoder device for codec found\n"},
    {FakeStep::kCreatePool, VideoStatus::kConfigurationsUnavailable, QC_ERROR_DECODER_CONFIGURATION,
     "Unable to retrieve decoder configurations\n"},
    {FakeStep::kCreatePool, VideoStatus::kNoConfiguration, QC_ERROR_DECODER_CONFIGURATION,
     "No valid decoder configuration available\n"},
    {FakeStep::kCreatePool, VideoStatus::kSurfaces, QC_ERROR_VIDEO_SURFACES,
     "Failed to create 20 video surfaces\n"},
    {FakeStep::kCreatePool, VideoStatus::kDecoder, QC_ERROR_DXVA2_DECODER,
     "Failed to create DXVA2 video decoder\n"},
};

TEST_F(FakeWindowTest, EachDecoderCreationFailureHasItsCodeAndMessage) {
  for (const StepFailure& f : kDecoderFailures) {
    SCOPED_TRACE(f.message);
    fake.script.failing_step = f.step;
    fake.script.failure = f.status;
    // Needed before the open, because the list of calls is compared in full further down and must
    // hold this row's calls alone.
    fake.record = {};
    log.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open(1), nullptr);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(last_error(), f.code);
    // Two lines in this order: the reason from the failing step, then the general line from the
    // caller. Failures before the pool step log just the first.
    EXPECT_EQ(log.own_lines(), (Lines{f.message, "Error creating the DXVA2 decoder\n"}));
    // Looks at the first line captured, so the code must be in place before anything at all is
    // logged.
    EXPECT_EQ(log.lines().at(0).last_error_code, f.code) << "code recorded before the message";
    EXPECT_EQ(fake.record.live_objects, 0);
    // The full order of opening and undoing. The download contexts come before the libraries, and
    // the device parts are undone in reverse: service, presenter, libraries. The pool has no
    // closing entry because it was never made.
    EXPECT_EQ(fake.record.calls,
              (Lines{"create download device", "create download frames", "load libraries",
                     "open presenter", "open service", "create pool", "close service",
                     "close presenter", "free libraries"}));
  }
}

// Fails the n-th call of one FFmpeg step.
int g_call = 0;
// The patches below are lambdas without captures, passed as plain function pointers, so the count
// and the target live in globals. failing() sets both.
int g_fail_at = 0;
// True exactly once, on call number g_fail_at; calls before and after it go through. With
// g_fail_at 2 the answers are false, true, false. The count is shared by whatever calls it, so a
// row should patch a single function for the number to mean that function's n-th call.
bool fail_now() {
  return ++g_call == g_fail_at;
}

// Starts from the real FFmpeg table and replaces what the patch touches, so the other steps really
// run. It also restarts the count, so it has to be called again before each open; otherwise the
// n-th call would be counted from an earlier row.
FfmpegCalls failing(void (*patch)(FfmpegCalls&), int fail_at) {
  g_call = 0;
  g_fail_at = fail_at;
  FfmpegCalls calls = real_ffmpeg_calls();
  patch(calls);
  return calls;
}

// A way to break one FFmpeg step. fail_at picks between calls of the same function; patches that
// fail on every call do not consult it.
struct FfmpegFailure {
  const char* name;
  void (*patch)(FfmpegCalls&);
  int fail_at;
  // For a row with 0 the test expects the code that was recorded beforehand to be still there.
  int32_t code;  // 0: no code is set
};

// The same patch appears twice with a different fail_at where one function serves two steps: the
// first frame allocation is the working frame, the second the transfer frame. Adding another call
// of such a function earlier in the opening shifts these numbers. The patches affect calls made
// through the table, not FFmpeg's own allocations inside the library.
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
       // Returns without touching the context, so cleanup meets a context that was allocated but
       // never opened.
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
       // On failure the frame exists but has no buffers, a state the release must cope with.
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
       // The working frame already has its buffers when this fails, so both frames are there to be
       // released.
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
       // The first calloc has to succeed for the opening to get as far as the surface arrays.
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
       // The device context, which is the first mallocz, exists by now and must be released too.
       c.mallocz = [](size_t s) { return fail_now() ? nullptr : av_mallocz(s); };
     },
     2, 0},
};

TEST_F(FakeWindowTest, EachFfmpegStepFailureHasItsCodeAndReleasesTheRecord) {
  for (const FfmpegFailure& f : kFfmpegFailures) {
    SCOPED_TRACE(f.name);
    // A value that none of the steps records. Rows with a code must replace it, and rows without
    // one must leave it; starting from 0 could not tell "left alone" from "set to 0".
    record_last_error(4242);
    const FfmpegCalls calls = failing(f.patch, f.fail_at);
    log.clear();
    EXPECT_EQ(open(0, 1280, 720, calls), nullptr);
    EXPECT_EQ(last_error(), f.code ? f.code : 4242);
    // Of these rows just this one logs, because it fails while the DXVA2 decoder is being created
    // and so gets the same closing line as the pool failures.
    if (f.code == QC_ERROR_SURFACE_ARRAYS) {
      EXPECT_EQ(log.own_lines(), (Lines{"Unable to allocate surface arrays\n",
                                        "Error creating the DXVA2 decoder\n"}));
      EXPECT_EQ(log.lines().at(0).last_error_code, QC_ERROR_SURFACE_ARRAYS)
          << "code recorded before the message";
    } else {
      EXPECT_EQ(log.own_lines(), Lines{});
    }
    // The record is not reset between these rows, so an object left behind by one row would make
    // the following ones fail too. The first failing trace names the culprit.
    EXPECT_EQ(fake.record.live_objects, 0);
  }
}

TEST_F(FakeWindowTest, DownloadContextFailuresSetNoCode) {
  for (FakeStep step : {FakeStep::kCreateDownloadDevice, FakeStep::kCreateDownloadFrames}) {
    // Records a code beforehand to show that these failures leave it alone: a caller then still
    // reads the previous error after a null result.
    record_last_error(QC_ERROR_D3D9_CREATE_MISSING);
    fake.script.failing_step = step;
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(last_error(), QC_ERROR_D3D9_CREATE_MISSING);
    // The download contexts are made first, so failing there must not have touched the device
    // libraries.
    EXPECT_EQ(fake.count_calls("load libraries"), 0);
  }
}

TEST_F(FakeWindowTest, LastErrorCodeSurvivesALaterSuccess) {
  fake.script.failing_step = FakeStep::kLoadLibraries;
  fake.script.failure = VideoStatus::kDxva2Load;
  EXPECT_EQ(open(), nullptr);
  // Empties the script so that no step fails on the second open.
  fake.script.failing_step.reset();
  ::testing::internal::CaptureStdout();
  EXPECT_NE(open(), nullptr);
  ::testing::internal::GetCapturedStdout();
  // Opening well does not clear the code. Callers have to look at the returned pointer first and
  // read the code only after a failure.
  EXPECT_EQ(last_error(), QC_ERROR_DXVA2_LOAD);
}

// The notes on the adapter and the output formats: on standard output, or
// with a log handler set to it alone (QC_LOG_INFO), so that nothing reaches
// the host's console.
TEST_F(FakeWindowTest, OpeningNotesGoToTheConsoleOrToTheLogHandler) {
  using Notes = std::vector<std::pair<int32_t, std::string>>;
  // What one open must write, in order. The test opens twice and expects the pair twice, so the
  // notes belong to each open and not to the process.
  const Notes opening = {{QC_LOG_INFO, "Using HWAccel device 0\n"},
                         {QC_LOG_INFO, "NV12 is supported for output\n"}};
  for (bool handler : {false, true}) {
    SCOPED_TRACE(handler);
    Notes seen;
    if (handler) {
      // The handler keeps the address of seen, which lives for one pass of the loop.
      QcSetLogHandler([](int32_t level, const char* message,
                         void* user) { static_cast<Notes*>(user)->emplace_back(level, message); },
                      QC_LOG_INFO, &seen);
    }
    ::testing::internal::CaptureStdout();
    WindowDecoder* first = open();
    WindowDecoder* second = open(1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Removed before the ASSERT lines, which return from the test when they fail. Left in place,
    // the handler would go on pointing at seen after it is gone.
    if (handler) QcSetLogHandler(nullptr, 0, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Notes notes;
    // Compares the notes at QC_LOG_INFO and passes over lines of other levels that the handler may
    // be given.
    for (const auto& line : seen) {
      if (line.first == QC_LOG_INFO) notes.push_back(line);
    }
    Notes expected = opening;
    expected.insert(expected.end(), opening.begin(), opening.end());
    if (handler) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(notes, expected);
    } else {
      EXPECT_EQ(out,
                "Using HWAccel device 0\nNV12 is supported for output\n"
                "Using HWAccel device 0\nNV12 is supported for output\n");
    }
  }
}

TEST_F(FakeWindowTest, PresenterIsMadeForTheWindowAtTheOpeningSize) {
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open(0, 640, 360);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(fake.record.window, kFakeWindow);
  // The presenter gets the size passed to open, here 640x360, and the pool request below carries
  // the same coded size.
  EXPECT_EQ(fake.record.presenter_size, (std::pair<uint32_t, uint32_t>{640, 360}));
  EXPECT_EQ(fake.record.pool_request.codec, AV_CODEC_ID_H264);
  EXPECT_EQ(fake.record.pool_request.coded_width, 640u);
  EXPECT_EQ(fake.record.pool_request.coded_height, 360u);
  EXPECT_EQ(host(object).window, kFakeWindow);
  EXPECT_EQ(object->codec_context->thread_count, 1);
  EXPECT_NE(object->transfer_frame, nullptr);
  EXPECT_EQ(object->transfer_frame->format, AV_PIX_FMT_NV12);
}

TEST_F(FakeWindowTest, ClosingReleasesEverythingInOrder) {
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(object, nullptr);
  // Drops the calls made while opening, so the list below holds those of closing alone.
  fake.record.calls.clear();
  close(object);
  // The reverse of opening, since the service was opened on the presenter and the presenter on the
  // libraries.
  EXPECT_EQ(fake.record.calls, (Lines{"close service", "close presenter", "free libraries"}));
}

// FFmpeg's accelerator context points at the pool the service made.
TEST_F(FakeWindowTest, PoolFillsTheAcceleratorContext) {
  // Distinct values in each field, so that a swapped or skipped field would show in the
  // comparison.
  fake.script.pool.guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  fake.script.pool.config.bitstream_raw = 2;
  fake.script.pool.workaround = 2;
  ::testing::internal::CaptureStdout();
  WindowDecoder* object = open();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(object, nullptr);
  const AcceleratorState& c = *host(object).context;
  EXPECT_EQ(c.decoder_guid, fake.script.pool.guid);
  const auto* accelerator =
      static_cast<AcceleratorContext*>(object->codec_context->hwaccel_context);
  EXPECT_EQ(accelerator->workaround, 2u);
  EXPECT_EQ(accelerator->surface_count, 20u);
  // Compares addresses, as do the checks on cfg and decoder. FFmpeg's context borrows the host's
  // array and configuration instead of holding copies, so these must stay in place while the codec
  // context uses them.
  EXPECT_EQ(accelerator->surface, c.surfaces);
  EXPECT_EQ(accelerator->cfg, &c.decoder_config);
  EXPECT_EQ(accelerator->cfg->bitstream_raw, 2u);
  EXPECT_EQ(accelerator->decoder, c.decoder);
}

TEST(PoolSize, AlignmentsAndCounts) {
  EXPECT_EQ(surface_alignment(AV_CODEC_ID_MPEG2VIDEO), 32);
  EXPECT_EQ(surface_alignment(AV_CODEC_ID_HEVC), 128);
  EXPECT_EQ(surface_alignment(AV_CODEC_ID_H264), 16);
  EXPECT_EQ(surface_count(AV_CODEC_ID_H264, 1, 0), 20);
  EXPECT_EQ(surface_count(AV_CODEC_ID_VP9, 1, 0), 12);
  EXPECT_EQ(surface_count(AV_CODEC_ID_VC1, 1, 0), 6);
  // Frame threading adds to the pool: 20 surfaces for one thread become 20 + 4 = 24 with four
  // frame threads.
  EXPECT_EQ(surface_count(AV_CODEC_ID_HEVC, 4, FF_THREAD_FRAME), 24);
}

// Each side is rounded up by itself to the codec's alignment. Codec 0 uses 16, so 1080 becomes 68
// * 16 = 1088. Codec 1 uses 128, so 1080 becomes 9 * 128 = 1152 and 720 becomes 768, while 1280
// and 1920 are already multiples and stay.
TEST_F(FakeWindowTest, SurfacesAreTheCodedSizeRaisedToTheCodecAlignment) {
  struct Case {
    int codec, width, height;
    uint32_t surface_width, surface_height;
  };
  ::testing::internal::CaptureStdout();
  for (const Case& c : {Case{0, 1280, 720, 1280, 720}, Case{1, 1280, 720, 1280, 768},
                        Case{0, 1920, 1080, 1920, 1088}, Case{1, 1920, 1080, 1920, 1152}}) {
    ASSERT_NE(open(c.codec, c.width, c.height), nullptr);
    EXPECT_EQ(fake.record.pool_request.surface_width, c.surface_width);
    EXPECT_EQ(fake.record.pool_request.surface_height, c.surface_height);
    EXPECT_EQ(fake.record.pool_request.count, 20u);
  }
  ::testing::internal::GetCapturedStdout();
}

TEST_F(FakeWindowTest, SurfaceSizeOfTheLargestOpeningSizeDoesNotOverflow) {
  // The device takes any size; FFmpeg then refuses to open at it.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(open(1, INT32_MAX, INT32_MAX), nullptr);
  ::testing::internal::GetCapturedStdout();
  // INT32_MAX is 2147483647, and the next multiple of 128 is 2147483648. That is one more than a
  // signed 32-bit value holds but fits in uint32_t, so the rounding must not be done in int.
  EXPECT_EQ(fake.record.pool_request.surface_width, 1u << 31);
  EXPECT_EQ(fake.record.pool_request.surface_height, 1u << 31);
  // This code, and not one from the pool, shows that the pool step was passed and the opening
  // ended in FFmpeg.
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
    // A running total over the cases, not the number made by this one.
    int pools_made;  // since opening
    uint32_t surface_width, surface_height;
    bool refused;
  };
  // The order matters: all cases run on one decoder, and each starts from the pool the previous
  // one left. The pool grows but does not shrink, so 320x192 after 640x480 makes nothing new. The
  // two refused sizes keep both the total of 3 and the 8192x4352 surfaces.
  const Case cases[] = {
      {320, 240, 320, 240, 0, 320, 240, false},          {320, 240, 320, 256, 1, 320, 256, false},
      {320, 240, 320, 256, 1, 320, 256, false},        // already fits
      {640, 480, 640, 480, 2, 640, 480, false},        // beyond the opening size
      {320, 180, 320, 192, 2, 640, 480, false},        // smaller again: the pool holds it
      {8192, 4352, 8192, 4352, 3, 8192, 4352, false},  // the bound itself
      {8192, 4354, 8192, 4368, 3, 8192, 4352, true},   // one row pair above it
      {65536, 65536, 65536, 65536, 3, 8192, 4352, true},
  };
  const int opened_with = fake.count_calls("create pool");
  // FFmpeg ends such a list with AV_PIX_FMT_NONE. The same value as a result means that no format
  // was accepted.
  const AVPixelFormat offered[] = {AV_PIX_FMT_DXVA2_VLD, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Stands in for what FFmpeg has set from the stream's headers by the time it asks for a
    // format. The callback is then called directly, without decoding anything.
    context->width = c.width;
    context->height = c.height;
    context->coded_width = c.coded_width;
    context->coded_height = c.coded_height;
    const AVPixelFormat chosen = window_get_format(context, offered);
    EXPECT_EQ(chosen == AV_PIX_FMT_NONE, c.refused);
    // The pool made by open() is taken off, so a case that fits adds nothing.
    EXPECT_EQ(fake.count_calls("create pool") - opened_with, c.pools_made);
    EXPECT_EQ(object->host->context->surface_width, c.surface_width);
    EXPECT_EQ(object->host->context->surface_height, c.surface_height);
    EXPECT_EQ(object->host->context->count, 20u);
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace qc::test
