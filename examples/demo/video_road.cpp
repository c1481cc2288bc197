#include "video_road.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "png_writer.h"
#include "private_x_server.h"
#include "progress.h"
#include "quelmo_codecs.h"
#include "slot_queue.h"
#include "test_scene.h"
#include "x_display.h"

namespace {

template <typename T, void (*Close)(T*)>
struct Closer {
  void operator()(T* p) const { Close(p); }
};
using Capturer = std::unique_ptr<QcDxgiScreenCap, Closer<QcDxgiScreenCap, DxgiScreenCapClose>>;
using Encoder = std::unique_ptr<QcVideoEncoder, Closer<QcVideoEncoder, VideoEncoderClose>>;
using Decoder = std::unique_ptr<QcVideoDecoder, Closer<QcVideoDecoder, VideoDecoderClose>>;
using Converter = std::unique_ptr<QcRgba32ToI420Converter,
                                  Closer<QcRgba32ToI420Converter, RGBA32toI420ConverterClose>>;

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

std::string size_text(int w, int h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

// Captured frames waiting for the decoder's picture of them: pictures come
// out in order, at most one per packet, so the oldest waiting frame is the
// one the next picture shows.
struct WaitingFrames {
  std::deque<Bytes> waiting;
  std::vector<Bytes> spare;
  void push(const uint8_t* frame, size_t bytes) {
    Bytes b;
    if (!spare.empty()) {
      b = std::move(spare.back());
      spare.pop_back();
    }
    b.assign(frame, frame + bytes);
    waiting.push_back(std::move(b));
  }
  Bytes pop() {
    Bytes b = std::move(waiting.front());
    waiting.pop_front();
    return b;
  }
  void give_back(Bytes&& b) { spare.push_back(std::move(b)); }
};

// captured | decoded | window, B, G, R, X in, R, G, B, A out, with a grey
// gap between the panels.
Bytes side_by_side(const Bytes& a, const Bytes& b, const Bytes& c, int w, int h) {
  constexpr int kGap = 8;
  const int total = 3 * w + 2 * kGap;
  Bytes out(static_cast<size_t>(total) * h * 4, 128);
  const Bytes* panels[] = {&a, &b, &c};
  for (int p = 0; p < 3; ++p) {
    if (panels[p]->size() < static_cast<size_t>(w) * h * 4) continue;
    for (int y = 0; y < h; ++y) {
      const uint8_t* from = panels[p]->data() + static_cast<size_t>(y) * w * 4;
      uint8_t* to = out.data() + (static_cast<size_t>(y) * total + p * (w + kGap)) * 4;
      for (int x = 0; x < w; ++x, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 255;
      }
    }
  }
  return out;
}

// Spare cores only (Linux: a thread's own nice value, which the threads it
// starts inherit).
void lower_this_thread() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

std::string ms(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", v);
  return text;
}

}  // namespace

// Opens the capturer of the Wayland session before any X display is in
// reach, so that it is the portal's or none.
Capturer open_wayland_capturer(CaptureGeometry& geometry, std::string& error) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) {
    error = "--wayland needs a Wayland session: WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display ? display : "";
  unsetenv("DISPLAY");
  Capturer capturer(DxgiScreenCapOpen(0, 0, &geometry.width));
  if (display) setenv("DISPLAY", kept.c_str(), 1);
  if (!capturer) {
    error = std::string("cannot capture the Wayland session WAYLAND_DISPLAY=") + wayland +
            " (DxgiScreenCapOpen failed: no desktop portal with ScreenCast on the session bus, "
            "or it refused)";
  }
  return capturer;
}

bool run_video_road(const Options& o, VideoReport& rep, std::string& error) {
  CaptureGeometry geometry{};
  Capturer wayland_capturer;
  if (o.wayland) {
    wayland_capturer = open_wayland_capturer(geometry, error);
    if (!wayland_capturer) return false;
  }
  // Declared first so that they go last, after everything that uses them.
  PrivateXServer server, window_server;
  const char* env = std::getenv("DISPLAY");
  const bool env_set = env && *env;
  const bool own = o.private_server || !env_set || !x_display_answers(env);
  std::string display_name;         // the captured desktop's, or the window's with --wayland
  std::string window_display_name;  // the decoding window's
  if (own) {
    if (env_set && !o.private_server) {
      std::printf("DISPLAY=%s does not answer: starting a private Xvfb\n", env);
    }
    // With --wayland it only holds the window, of the captured size.
    const bool portal_size = o.wayland && !o.size_given;
    if (!start_private_x_server(server, portal_size ? geometry.width & ~1 : o.width,
                                portal_size ? geometry.height & ~1 : o.height,
                                o.out_dir + "/xvfb.log", error)) {
      return false;
    }
    display_name = window_display_name = server.display;
    rep.display = "private Xvfb " + display_name + " (pid " + std::to_string(server.pid) + ")";
    if (!o.wayland) {
      // Sender and receiver are two machines in a real link: the window
      // gets a server of its own, which the desktop's drawing and capture
      // do not hold up.
      if (!start_private_x_server(window_server, o.width, o.height, o.out_dir + "/xvfb-window.log",
                                  error)) {
        return false;
      }
      window_display_name = window_server.display;
      rep.display += " shows a moving test scene; private Xvfb " + window_display_name + " (pid " +
                     std::to_string(window_server.pid) + ") the decoding window";
    }
  } else {
    display_name = window_display_name = env;
    rep.display = "DISPLAY=" + display_name + ": monitor 0 is captured as it is";
  }
  if (o.wayland) {
    rep.display = std::string("Wayland session WAYLAND_DISPLAY=") + std::getenv("WAYLAND_DISPLAY") +
                  ", captured through the desktop portal; the decoding window on " +
                  (own ? "private Xvfb " : "DISPLAY=") + display_name;
  }

  std::printf("display: %s\n", rep.display.c_str());
  std::fflush(stdout);
  // The library opens its displays by DISPLAY: the capturer the desktop's,
  // the window decoder (and any later device of it) the window's.
  setenv("DISPLAY", display_name.c_str(), 1);
  XDisplay x, window_x_own;
  if (!open_x_display(x, display_name, error)) return false;
  const bool two_displays = window_display_name != display_name;
  if (two_displays && !open_x_display(window_x_own, window_display_name, error)) return false;
  XDisplay& window_x = two_displays ? window_x_own : x;
  Capturer capturer(o.wayland ? std::move(wayland_capturer)
                              : Capturer(DxgiScreenCapOpen(0, 0, &geometry.width)));
  setenv("DISPLAY", window_display_name.c_str(), 1);
  if (!capturer) {
    error = "cannot capture output 0 of the X display " + display_name +
            " (DxgiScreenCapOpen failed; the capture needs the MIT-SHM and DAMAGE extensions)";
    return false;
  }
  int w = o.width, h = o.height;
  // The scene is drawn only on a private X server that is captured.
  const bool scene_drawn = own && !o.wayland;
  if ((!own || o.wayland) && !o.size_given) {
    w = std::min(geometry.width, 4096) & ~1;
    h = std::min(geometry.height, 4096) & ~1;
  }
  if (geometry.width < w || geometry.height < h) {
    error = "output 0 of the X display " + display_name + " is " +
            size_text(geometry.width, geometry.height) + ", smaller than --size " + size_text(w, h);
    return false;
  }
  if (geometry.stride_pixels < geometry.width) {
    error = "the capturer of display " + display_name + " took no first frame";
    return false;
  }
  rep.width = w;
  rep.height = h;
  const size_t pixels = static_cast<size_t>(w) * h;
  const int32_t frame_bytes = static_cast<int32_t>(pixels * 4);

  TestScene scene;
  Bytes drawn;
  // Two shared pictures where the server offers them: the next frame is
  // drawn while the server still copies the last one.
  SharedPicture shared[2];
  int shared_count = 0;
  uint8_t* canvas = nullptr;  // where the scene is drawn without shared memory
  if (scene_drawn) {
    if (!screen_is_bgrx(x, 0)) {
      error = "screen 0 of " + display_name + " is not 24-bit colour";
      return false;
    }
    scene = make_test_scene(w, h);
    // Drawn in memory the server reads in place when it can, as a
    // compositor hands over its frames: the desktop's load is not the link's.
    while (shared_count < 2 && make_shared_picture(x, w, h, shared[shared_count])) ++shared_count;
    if (shared_count == 0) {
      drawn.resize(pixels * 4);
      canvas = drawn.data();
    }
  }
  // On a private server the window has a server of its own; on a desktop it
  // goes beside the captured part when there is room, so that it does not
  // capture itself.
  const int left = !own && geometry.width >= 2 * w ? w : 0;
  const int top = !own && left == 0 && geometry.height >= 2 * h ? h : 0;
  const uint32_t window = create_window(window_x, 0, left, top, w, h, "QuelmoCodecs demo");

  const char* codec = codec_name(o.codec);
  const std::string encoder_what = std::string("the software ") + codec + " encoder (" +
                                   (o.codec == 0 ? "x264" : "x265") + ") at " + size_text(w, h) +
                                   " quality " + std::to_string(o.quality);
  const int gop = 2 * o.fps;
  Encoder bgra_encoder(VideoEncoderOpen(o.codec, 0, w, h, o.fps, gop, o.quality, 0, 0));
  // Road 2's codecs are opened on a low-priority thread: the worker threads
  // they start keep its priority, so that they too take spare cores only.
  Encoder i420_encoder;
  Converter converter;
  Decoder plain_decoder;
  std::thread([&] {
    lower_this_thread();
    i420_encoder.reset(VideoEncoderOpen(o.codec, 0, w, h, o.fps, gop, o.quality, 0, 0));
    converter.reset(RGBA32toI420ConverterOpen(w, h, w, h));
    plain_decoder.reset(VideoDecoderOpen(o.codec, 0, w, h, 0, 0));
  }).join();
  if (!bgra_encoder || !i420_encoder) {
    error = "VideoEncoderOpen failed: " + encoder_what + " did not open";
    return false;
  }
  if (!converter) {
    error = "RGBA32toI420ConverterOpen failed for " + size_text(w, h);
    return false;
  }
  const auto window_handle = reinterpret_cast<QcWindowHandle>(static_cast<uintptr_t>(window));
  Decoder window_decoder(VideoDecoderOpen2(window_handle, 0, o.codec, 0, w, h, 0, 0));
  if (window_decoder) {
    VideoDecoderChangeRenderRegion(window_decoder.get(), 0, 0, w, h);
  } else {
    // Without a window decoder the road still runs, decoded by a plain
    // decoder, and says so: the window then stays black.
    std::printf(
        "note: no window decoder: VideoDecoderOpen2 opened none for %s into window 0x%x of "
        "display %s\n      (GetLastErrorCode %d); the captured road decodes with a plain "
        "VideoDecoderOpen decoder\n      instead, and the window stays black\n",
        codec, window, window_display_name.c_str(), GetLastErrorCode());
    window_decoder.reset(VideoDecoderOpen(o.codec, 0, w, h, 0, 0));
    rep.window_path = false;
    rep.window_decode.name = "VideoDecodeToRGBA32, plain (no window)";
  }
  if (!plain_decoder || !window_decoder) {
    error = std::string("VideoDecoderOpen failed: no software ") + codec + " decoder";
    return false;
  }

  const int32_t capture_bytes = geometry.stride_pixels * 4 * geometry.height;
  // A capture of exactly the frame's size goes straight into its slot; a
  // larger one is cropped from a buffer of its own.
  const bool direct = capture_bytes == frame_bytes;
  Bytes captured(direct ? 0 : static_cast<size_t>(capture_bytes));
  Bytes last_captured(pixels * 4), last_decoded(pixels * 4);
  bool have_last = false;
  rep.frames = std::max(1, static_cast<int>(std::lround(o.duration * o.fps)));

  // Road 1 is a pipeline, as in a real client: the sender (this thread)
  // captures and encodes, the receiver decodes into the window with a
  // download, and a few slots between them let each run while the other
  // works; the slower one sets the frame rate. A slot holds the captured
  // frame and its packet, and each reader holds the slot while it reads the
  // frame (the encoder, road 2, the PSNR), so a frame is never copied: the
  // sender keeps the last one for a capture that finds no new image, the
  // receiver the last one shown for the picture file.
  constexpr int kSlots = 6;
  constexpr int kMaxPending = 2;  // decoded slots the receiver waits on at most
  struct Slot {
    Bytes packet;
    int32_t length = 0;
    Bytes frame;  // the captured picture
    Clock::time_point captured;
  };
  std::vector<Slot> slots(kSlots);
  for (Slot& slot : slots) {
    slot.packet.resize(pixels * 4 + 65536);  // the encoder's documented packet bound
    slot.frame.resize(pixels * 4);
  }
  SlotQueue road(kSlots);

  // Road 2, for comparison, on a low-priority thread that is lent the newest
  // captured frame whenever it is idle, so that it does not slow road 1.
  struct Mailbox {
    std::mutex mutex;
    std::condition_variable filled;
    int slot = -1;
    bool full = false;
    bool closed = false;
  } mailbox;

  std::atomic<bool> stop_scene{false};
  std::thread scene_thread;
  if (scene_drawn) {
    // The desktop changes at the frame rate on its own, as a real one does.
    scene_thread = std::thread([&] {
      const auto begin = Clock::now();
      for (int i = 0; !stop_scene.load(); ++i) {
        {
          Timed t(rep.scene);
          if (shared_count == 0) {
            render_test_scene(scene, i, canvas);
            put_picture(x, x.screens[0]->root, canvas, w, h);
          } else {
            // With two pictures the server draws the last put while this
            // one is drawn; the wait for it comes before the next put, so a
            // picture is drawn into again only once the server is done.
            SharedPicture& next = shared[i % shared_count];
            render_test_scene(scene, i, next.pixels);
            if (shared_count == 1) {
              put_shared_picture(next, x.screens[0]->root, true);
            } else {
              sync(x);
              put_shared_picture(next, x.screens[0]->root, false);
            }
          }
        }
        const auto due = begin + std::chrono::duration<double>((i + 1.0) / o.fps);
        const auto now = Clock::now();
        if (now < due) {
          std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
        } else {
          // Late: the desktop skips the frames it missed instead of drawing
          // them all as fast as it can, which takes cores from the link.
          const double elapsed = std::chrono::duration<double>(now - begin).count();
          i = std::max(i, static_cast<int>(elapsed * o.fps) - 1);
        }
      }
    });
  }

  // The receiver hands each picture shown to a thread of its own that
  // measures it against its captured frame: the measuring is the demo's,
  // not the link's, and must not set the link's pace.
  constexpr int kPictures = 3;
  struct Shown {
    Bytes picture;
    int slot = -1;  // lent while the picture is measured or kept
    double latency = 0;
    double window_decode_ms = 0;  // the mean so far
  };
  std::vector<Shown> shown(kPictures);
  for (Shown& s : shown) s.picture.resize(pixels * 4);
  SlotQueue measuring(kPictures);

  std::string receiver_error;
  Clock::time_point last_shown;
  std::thread receiver([&] {
    int pending[kMaxPending];  // decoded slots still waiting for their picture, oldest first
    int pending_count = 0;
    int64_t decoded = 0;
    int picture = measuring.take_free();
    for (int slot_index; (slot_index = road.receive()) >= 0;) {
      Slot& slot = slots[static_cast<size_t>(slot_index)];
      Shown& out = shown[static_cast<size_t>(picture)];
      int32_t picture_length = 0;
      bool ok;
      {
        Timed t(rep.window_decode);
        ok = VideoDecodeToRGBA32(window_decoder.get(), slot.packet.data(), slot.length,
                                 out.picture.data(), &picture_length);
      }
      if (!ok) {
        receiver_error = "the window decoder refused packet " + std::to_string(decoded);
        road.close();
        break;
      }
      ++decoded;
      pending[pending_count++] = slot_index;
      // Pictures come out in order, at most one per packet: the oldest
      // waiting frame is the one this picture shows.
      if (picture_length == frame_bytes) {
        last_shown = Clock::now();
        out.slot = pending[0];
        road.lend(out.slot);
        out.latency = std::chrono::duration<double>(last_shown -
                                                    slots[static_cast<size_t>(out.slot)].captured)
                          .count();
        out.window_decode_ms = rep.window_decode.ms_per_call();
        measuring.send(picture);
        picture = measuring.take_free();
      }
      // A slot goes back once shown, or when a decoder holding pictures
      // back would otherwise keep too many.
      if (picture_length == frame_bytes || pending_count == kMaxPending) {
        road.give_back(pending[0]);
        std::copy(pending + 1, pending + pending_count, pending);
        --pending_count;
      }
    }
    for (int k = 0; k < pending_count; ++k) road.give_back(pending[k]);
    measuring.give_back(picture);
    measuring.close();
  });

  std::thread measurer([&] {
    Progress progress;
    int kept = -1;  // the last picture measured, for the picture file
    for (int index; (index = measuring.receive()) >= 0;) {
      const Shown& s = shown[static_cast<size_t>(index)];
      ++rep.shown;
      rep.latency_seconds_sum += s.latency;
      rep.latency_seconds_max = std::max(rep.latency_seconds_max, s.latency);
      rep.bgra_psnr.add(
          bgr_mse(s.picture.data(), 4, slots[static_cast<size_t>(s.slot)].frame.data(), 4, pixels));
      if (kept >= 0) {
        road.give_back(shown[static_cast<size_t>(kept)].slot);
        measuring.give_back(kept);
      }
      kept = index;
      char line[256];
      std::snprintf(
          line, sizeof line, "video: picture %lld/%d  window decode %s  latency %s  PSNR %.1f dB",
          static_cast<long long>(rep.shown), rep.frames, ms(s.window_decode_ms).c_str(),
          ms(rep.latency_seconds_sum * 1000 / rep.shown).c_str(), rep.bgra_psnr.mean_db());
      progress.update(line);
    }
    if (kept >= 0) {
      const Shown& s = shown[static_cast<size_t>(kept)];
      const Bytes& frame = slots[static_cast<size_t>(s.slot)].frame;
      std::copy(frame.begin(), frame.end(), last_captured.begin());
      std::copy(s.picture.begin(), s.picture.end(), last_decoded.begin());
      have_last = true;
      road.give_back(s.slot);
      measuring.give_back(kept);
    }
    char line[160];
    std::snprintf(line, sizeof line, "video: %lld pictures shown",
                  static_cast<long long>(rep.shown));
    progress.finish(line);
  });

  std::string comparison_error;
  std::thread comparison([&] {
    lower_this_thread();
    Bytes i420(pixels * 3 / 2), picture_bgr(pixels * 3), packet(pixels * 4 + 65536);
    WaitingFrames i420_waiting;
    for (;;) {
      int slot_index;
      {
        std::unique_lock lock(mailbox.mutex);
        mailbox.filled.wait(lock, [&] { return mailbox.full || mailbox.closed; });
        if (!mailbox.full) return;
        slot_index = mailbox.slot;
      }
      // Read in place: the slot stays lent until the end of this round.
      struct Lent {
        SlotQueue& road;
        int slot;
        ~Lent() { road.give_back(slot); }
      } lent{road, slot_index};
      const uint8_t* frame = slots[static_cast<size_t>(slot_index)].frame.data();
      {
        Timed t(rep.convert);
        RGBA32toI420ConverterAction(converter.get(), frame, i420.data());
      }
      int32_t length = 0;
      bool ok;
      {
        Timed t(rep.encode_i420);
        ok = VideoEncodeYUV420P(i420_encoder.get(), i420.data(), static_cast<int32_t>(i420.size()),
                                0, packet.data(), &length);
      }
      if (!ok) {
        comparison_error = "VideoEncodeYUV420P failed (" + encoder_what + ")";
        return;
      }
      if (length > 0) {
        ++rep.i420_packets;
        rep.i420_bytes += length;
        int32_t picture_length = 0;
        {
          Timed t(rep.plain_decode);
          ok = VideoDecode(plain_decoder.get(), packet.data(), length, picture_bgr.data(),
                           &picture_length);
        }
        if (!ok) {
          comparison_error =
              "the plain decoder refused packet " + std::to_string(rep.i420_packets - 1);
          return;
        }
        // Pictures come out in order: a picture shows the oldest frame still
        // waiting, or this one; a frame without its picture yet is copied to
        // wait, which a decoder that returns a picture for every packet never
        // needs.
        if (picture_length != static_cast<int32_t>(pixels * 3)) {
          i420_waiting.push(frame, pixels * 4);
        } else if (i420_waiting.waiting.empty()) {
          rep.i420_psnr.add(bgr_mse(picture_bgr.data(), 3, frame, 4, pixels));
        } else {
          Bytes reference = i420_waiting.pop();
          rep.i420_psnr.add(bgr_mse(picture_bgr.data(), 3, reference.data(), 4, pixels));
          i420_waiting.give_back(std::move(reference));
          i420_waiting.push(frame, pixels * 4);
        }
      }
      std::lock_guard lock(mailbox.mutex);
      mailbox.full = false;
    }
  });

  const auto start = Clock::now();
  int previous = -1;  // the slot of the last frame captured, while the sender holds it
  for (int i = 0; i < rep.frames && error.empty(); ++i) {
    const int slot_index = road.take_free();
    if (slot_index < 0) break;  // the receiver stopped
    Slot& slot = slots[static_cast<size_t>(slot_index)];
    bool fresh;
    {
      Timed t(rep.capture);
      fresh = DxgiScreenCapCapture(capturer.get(), direct ? slot.frame.data() : captured.data(),
                                   capture_bytes);
    }
    slot.captured = Clock::now();
    if (!fresh) ++rep.stale_captures;  // the desktop did not change: send the last image again
    const uint8_t* frame = slot.frame.data();
    if (!direct) {
      // The capture buffer still holds the last image when none came.
      for (int r = 0; r < h; ++r) {
        std::memcpy(slot.frame.data() + static_cast<size_t>(r) * w * 4,
                    captured.data() + static_cast<size_t>(r) * geometry.stride_pixels * 4,
                    static_cast<size_t>(w) * 4);
      }
    } else {
      if (!fresh && previous >= 0) {
        const Bytes& last = slots[static_cast<size_t>(previous)].frame;
        std::copy(last.begin(), last.end(), slot.frame.begin());
      }
      if (previous >= 0) road.give_back(previous);
      previous = slot_index;
      road.lend(slot_index);
    }
    slot.length = 0;
    bool ok;
    {
      Timed t(rep.encode_bgra);
      ok = VideoEncodeRGBA32(bgra_encoder.get(), frame, frame_bytes, 0, slot.packet.data(),
                             &slot.length);
    }
    if (!ok) {
      error = "VideoEncodeRGBA32 failed at frame " + std::to_string(i) + " (" + encoder_what + ")";
      road.give_back(slot_index);
      break;
    }
    {
      std::lock_guard lock(mailbox.mutex);
      if (!mailbox.full) {
        road.lend(slot_index);
        mailbox.slot = slot_index;
        mailbox.full = true;
        mailbox.filled.notify_one();
      }
    }
    if (slot.length > 0) {
      ++rep.bgra_packets;
      rep.bgra_bytes += slot.length;
      road.send(slot_index);
    } else {
      road.give_back(slot_index);
    }
    // Frames leave at the frame rate, as in a live share; a slow stage
    // makes the sender wait for a slot instead.
    const auto due = start + std::chrono::duration<double>((i + 1.0) / o.fps);
    std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
  }
  if (previous >= 0) road.give_back(previous);
  road.close();
  receiver.join();
  measurer.join();
  {
    std::lock_guard lock(mailbox.mutex);
    mailbox.closed = true;
  }
  mailbox.filled.notify_one();
  comparison.join();
  stop_scene = true;
  if (scene_thread.joinable()) scene_thread.join();
  rep.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (rep.shown > 0) {
    rep.pipeline_seconds = std::chrono::duration<double>(last_shown - start).count();
  }
  if (error.empty()) error = receiver_error;
  if (error.empty()) error = comparison_error;
  if (!error.empty()) return false;
  std::printf("video: %d frames in %.1f s\n", rep.frames, rep.wall_seconds);

  // What the window shows now is the last picture the window decoder drew.
  Bytes window_contents;
  if (!get_picture(window_x, window, w, h, window_contents)) {
    std::printf("note: the decoding window could not be read back (is it on screen?)\n");
  } else if (have_last) {
    rep.window_psnr =
        psnr_from_mse(bgr_mse(window_contents.data(), 4, last_decoded.data(), 4, pixels));
  }
  window_decoder.reset();
  destroy_window(window_x, window);

  const std::string png = o.out_dir + "/frames.png";
  if (!have_last) last_captured.clear(), last_decoded.clear();
  const Bytes panels = side_by_side(last_captured, last_decoded, window_contents, w, h);
  error = write_png_rgba(png, panels.data(), 3 * w + 16, h);
  if (!error.empty()) return false;
  rep.files.push_back(png + "  (captured | decoded | window contents, last frame)");
  return true;
}
