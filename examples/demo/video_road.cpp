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

// Road 1 is a pipeline, as in a real client: the sender (the road's own
// thread) captures and encodes, the receiver decodes into the window with a
// download, and a few slots between them let each run while the other
// works; the slower one sets the frame rate. A slot holds the captured frame
// and its packet, and each reader holds the slot while it reads the frame
// (the encoder, road 2, the PSNR), so a frame is never copied: the sender
// keeps the last one for a capture that finds no new image, the receiver the
// last one shown for the picture file.
constexpr int kSlots = 6;
constexpr int kMaxPending = 2;  // decoded slots the receiver waits on at most
struct Slot {
  Bytes packet;
  int32_t length = 0;
  Bytes frame;  // the captured picture
  Clock::time_point captured;
};

// Road 2, for comparison, on a low-priority thread that is lent the newest
// captured frame whenever it is idle, so that it does not slow road 1.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable filled;
  int slot = -1;
  bool full = false;
  bool closed = false;
};

// The receiver hands each picture shown to a thread of its own that
// measures it against its captured frame: the measuring is the demo's, not
// the link's, and must not set the link's pace.
constexpr int kPictures = 3;
struct Shown {
  Bytes picture;
  int slot = -1;  // lent while the picture is measured or kept
  double latency = 0;
  double window_decode_ms = 0;  // the mean so far
};

// Everything the road's stages share, in the order it is made; it goes in
// the reverse order, so the X servers outlive all that uses them.
struct VideoRoad {
  VideoRoad(const Options& options, VideoReport& report) : o(options), rep(report) {}
  const Options& o;
  VideoReport& rep;

  // Capture: the desktop, its displays and capturer, and the test scene
  // drawn on a private one.
  PrivateXServer server, window_server;
  bool own = false;                 // the demo's own X servers
  std::string display_name;         // the captured desktop's, or the window's with --wayland
  std::string window_display_name;  // the decoding window's
  XDisplay x, window_x_own;
  XDisplay* window_x = &x;
  CaptureGeometry geometry{};
  Capturer capturer;
  int w = 0, h = 0;
  size_t pixels = 0;
  int32_t frame_bytes = 0;
  bool scene_drawn = false;
  TestScene scene;
  Bytes drawn;
  // Two shared pictures where the server offers them: the next frame is
  // drawn while the server still copies the last one.
  SharedPicture shared[2];
  int shared_count = 0;
  uint8_t* canvas = nullptr;  // where the scene is drawn without shared memory
  int32_t capture_bytes = 0;
  bool direct = false;  // the capture goes straight into a slot
  Bytes captured;       // else into this, and is cropped from it
  int previous = -1;    // the slot of the last frame captured, while the sender holds it

  // Encode: road 1's encoder, and road 2's converter, encoder and decoder.
  std::string encoder_what;
  Encoder bgra_encoder;
  Encoder i420_encoder;
  Converter converter;
  Decoder plain_decoder;

  // Decode: the window and the decoder that draws into it.
  uint32_t window = 0;
  Decoder window_decoder;

  // Send: the slots between sender and receiver, and road 2's mailbox.
  std::vector<Slot> slots;
  SlotQueue road{kSlots};
  Mailbox mailbox;
  std::atomic<bool> stop_scene{false};
  std::thread scene_thread;

  // Show: the pictures shown on their way to the measurer, and the last one.
  std::vector<Shown> shown;
  SlotQueue measuring{kPictures};
  Clock::time_point last_shown;
  Bytes last_captured, last_decoded;
  bool have_last = false;
  std::string receiver_error, comparison_error;
};

// ---- Capture ----------------------------------------------------------------

// The desktop to capture (a private Xvfb with a moving test scene, this
// session's X display, or the Wayland session through its portal), the
// displays the demo draws on, and the capturer.
bool open_capture(VideoRoad& r, std::string& error) {
  const Options& o = r.o;
  VideoReport& rep = r.rep;
  Capturer wayland_capturer;
  if (o.wayland) {
    wayland_capturer = open_wayland_capturer(r.geometry, error);
    if (!wayland_capturer) return false;
  }
  const char* env = std::getenv("DISPLAY");
  const bool env_set = env && *env;
  r.own = o.private_server || !env_set || !x_display_answers(env);
  if (r.own) {
    if (env_set && !o.private_server) {
      std::printf("DISPLAY=%s does not answer: starting a private Xvfb\n", env);
    }
    // With --wayland it only holds the window, of the captured size.
    const bool portal_size = o.wayland && !o.size_given;
    if (!start_private_x_server(r.server, portal_size ? r.geometry.width & ~1 : o.width,
                                portal_size ? r.geometry.height & ~1 : o.height,
                                o.out_dir + "/xvfb.log", error)) {
      return false;
    }
    r.display_name = r.window_display_name = r.server.display;
    rep.display = "private Xvfb " + r.display_name + " (pid " + std::to_string(r.server.pid) + ")";
    if (!o.wayland) {
      // Sender and receiver are two machines in a real link: the window
      // gets a server of its own, which the desktop's drawing and capture
      // do not hold up.
      if (!start_private_x_server(r.window_server, o.width, o.height,
                                  o.out_dir + "/xvfb-window.log", error)) {
        return false;
      }
      r.window_display_name = r.window_server.display;
      rep.display += " shows a moving test scene; private Xvfb " + r.window_display_name +
                     " (pid " + std::to_string(r.window_server.pid) + ") the decoding window";
    }
  } else {
    r.display_name = r.window_display_name = env;
    rep.display = "DISPLAY=" + r.display_name + ": monitor 0 is captured as it is";
  }
  if (o.wayland) {
    rep.display = std::string("Wayland session WAYLAND_DISPLAY=") + std::getenv("WAYLAND_DISPLAY") +
                  ", captured through the desktop portal; the decoding window on " +
                  (r.own ? "private Xvfb " : "DISPLAY=") + r.display_name;
  }

  std::printf("display: %s\n", rep.display.c_str());
  std::fflush(stdout);
  // The library opens its displays by DISPLAY: the capturer the desktop's,
  // the window decoder (and any later device of it) the window's.
  setenv("DISPLAY", r.display_name.c_str(), 1);
  if (!open_x_display(r.x, r.display_name, error)) return false;
  if (r.window_display_name != r.display_name) {
    if (!open_x_display(r.window_x_own, r.window_display_name, error)) return false;
    r.window_x = &r.window_x_own;
  }
  r.capturer = o.wayland ? std::move(wayland_capturer)
                         : Capturer(DxgiScreenCapOpen(0, 0, &r.geometry.width));
  setenv("DISPLAY", r.window_display_name.c_str(), 1);
  if (!r.capturer) {
    error = "cannot capture output 0 of the X display " + r.display_name +
            " (DxgiScreenCapOpen failed; the capture needs the MIT-SHM and DAMAGE extensions)";
    return false;
  }
  r.w = o.width;
  r.h = o.height;
  // The scene is drawn only on a private X server that is captured.
  r.scene_drawn = r.own && !o.wayland;
  if ((!r.own || o.wayland) && !o.size_given) {
    r.w = std::min(r.geometry.width, 4096) & ~1;
    r.h = std::min(r.geometry.height, 4096) & ~1;
  }
  if (r.geometry.width < r.w || r.geometry.height < r.h) {
    error = "output 0 of the X display " + r.display_name + " is " +
            size_text(r.geometry.width, r.geometry.height) + ", smaller than --size " +
            size_text(r.w, r.h);
    return false;
  }
  if (r.geometry.stride_pixels < r.geometry.width) {
    error = "the capturer of display " + r.display_name + " took no first frame";
    return false;
  }
  rep.width = r.w;
  rep.height = r.h;
  r.pixels = static_cast<size_t>(r.w) * r.h;
  r.frame_bytes = static_cast<int32_t>(r.pixels * 4);

  if (r.scene_drawn) {
    if (!screen_is_bgrx(r.x, 0)) {
      error = "screen 0 of " + r.display_name + " is not 24-bit colour";
      return false;
    }
    r.scene = make_test_scene(r.w, r.h);
    // Drawn in memory the server reads in place when it can, as a
    // compositor hands over its frames: the desktop's load is not the link's.
    while (r.shared_count < 2 && make_shared_picture(r.x, r.w, r.h, r.shared[r.shared_count])) {
      ++r.shared_count;
    }
    if (r.shared_count == 0) {
      r.drawn.resize(r.pixels * 4);
      r.canvas = r.drawn.data();
    }
  }

  r.capture_bytes = r.geometry.stride_pixels * 4 * r.geometry.height;
  // A capture of exactly the frame's size goes straight into its slot; a
  // larger one is cropped from a buffer of its own.
  r.direct = r.capture_bytes == r.frame_bytes;
  r.captured.resize(r.direct ? 0 : static_cast<size_t>(r.capture_bytes));
  return true;
}

// The desktop changes at the frame rate on its own, as a real one does.
void draw_scene(VideoRoad& r) {
  const auto begin = Clock::now();
  for (int i = 0; !r.stop_scene.load(); ++i) {
    {
      Timed t(r.rep.scene);
      if (r.shared_count == 0) {
        render_test_scene(r.scene, i, r.canvas);
        put_picture(r.x, r.x.screens[0]->root, r.canvas, r.w, r.h);
      } else {
        // With two pictures the server draws the last put while this one is
        // drawn; the wait for it comes before the next put, so a picture is
        // drawn into again only once the server is done.
        SharedPicture& next = r.shared[i % r.shared_count];
        render_test_scene(r.scene, i, next.pixels);
        if (r.shared_count == 1) {
          put_shared_picture(next, r.x.screens[0]->root, true);
        } else {
          sync(r.x);
          put_shared_picture(next, r.x.screens[0]->root, false);
        }
      }
    }
    const auto due = begin + std::chrono::duration<double>((i + 1.0) / r.o.fps);
    const auto now = Clock::now();
    if (now < due) {
      std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
    } else {
      // Late: the desktop skips the frames it missed instead of drawing them
      // all as fast as it can, which takes cores from the link.
      const double elapsed = std::chrono::duration<double>(now - begin).count();
      i = std::max(i, static_cast<int>(elapsed * r.o.fps) - 1);
    }
  }
}

// Captures the desktop into a free slot, which the sender then holds; -1
// once the receiver stopped.
int capture_frame(VideoRoad& r) {
  const int slot_index = r.road.take_free();
  if (slot_index < 0) return -1;
  Slot& slot = r.slots[static_cast<size_t>(slot_index)];
  bool fresh;
  {
    Timed t(r.rep.capture);
    fresh = DxgiScreenCapCapture(r.capturer.get(), r.direct ? slot.frame.data() : r.captured.data(),
                                 r.capture_bytes);
  }
  slot.captured = Clock::now();
  if (!fresh) ++r.rep.stale_captures;  // the desktop did not change: send the last image again
  if (!r.direct) {
    // The capture buffer still holds the last image when none came.
    for (int row = 0; row < r.h; ++row) {
      std::memcpy(slot.frame.data() + static_cast<size_t>(row) * r.w * 4,
                  r.captured.data() + static_cast<size_t>(row) * r.geometry.stride_pixels * 4,
                  static_cast<size_t>(r.w) * 4);
    }
  } else {
    if (!fresh && r.previous >= 0) {
      const Bytes& last = r.slots[static_cast<size_t>(r.previous)].frame;
      std::copy(last.begin(), last.end(), slot.frame.begin());
    }
    if (r.previous >= 0) r.road.give_back(r.previous);
    r.previous = slot_index;
    r.road.lend(slot_index);
  }
  return slot_index;
}

// ---- Encode -----------------------------------------------------------------

bool open_encoders(VideoRoad& r, std::string& error) {
  const Options& o = r.o;
  const char* codec = codec_name(o.codec);
  r.encoder_what = std::string("the software ") + codec + " encoder (" +
                   (o.codec == 0 ? "x264" : "x265") + ") at " + size_text(r.w, r.h) + " quality " +
                   std::to_string(o.quality);
  const int gop = 2 * o.fps;
  const int w = r.w, h = r.h;
  r.bgra_encoder.reset(VideoEncoderOpen(o.codec, 0, w, h, o.fps, gop, o.quality, 0, 0));
  // Road 2's codecs are opened on a low-priority thread: the worker threads
  // they start keep its priority, so that they too take spare cores only.
  std::thread([&] {
    lower_this_thread();
    r.i420_encoder.reset(VideoEncoderOpen(o.codec, 0, w, h, o.fps, gop, o.quality, 0, 0));
    r.converter.reset(RGBA32toI420ConverterOpen(w, h, w, h));
    r.plain_decoder.reset(VideoDecoderOpen(o.codec, 0, w, h, 0, 0));
  }).join();
  if (!r.bgra_encoder || !r.i420_encoder) {
    error = "VideoEncoderOpen failed: " + r.encoder_what + " did not open";
    return false;
  }
  if (!r.converter) {
    error = "RGBA32toI420ConverterOpen failed for " + size_text(w, h);
    return false;
  }
  return true;
}

// Encodes the frame of a slot the sender holds into its packet; on failure
// gives the slot back.
bool encode_frame(VideoRoad& r, int slot_index, int frame_number, std::string& error) {
  Slot& slot = r.slots[static_cast<size_t>(slot_index)];
  slot.length = 0;
  bool ok;
  {
    Timed t(r.rep.encode_bgra);
    ok = VideoEncodeRGBA32(r.bgra_encoder.get(), slot.frame.data(), r.frame_bytes, 0,
                           slot.packet.data(), &slot.length);
  }
  if (!ok) {
    error = "VideoEncodeRGBA32 failed at frame " + std::to_string(frame_number) + " (" +
            r.encoder_what + ")";
    r.road.give_back(slot_index);
  }
  return ok;
}

// ---- Send -------------------------------------------------------------------

void make_slots(VideoRoad& r) {
  r.slots.resize(kSlots);
  for (Slot& slot : r.slots) {
    slot.packet.resize(r.pixels * 4 + 65536);  // the encoder's documented packet bound
    slot.frame.resize(r.pixels * 4);
  }
  r.shown.resize(kPictures);
  for (Shown& s : r.shown) s.picture.resize(r.pixels * 4);
  r.last_captured.resize(r.pixels * 4);
  r.last_decoded.resize(r.pixels * 4);
}

// Lends the encoded frame to road 2 when it is idle, and sends the packet to
// the receiver (a frame the encoder holds back has none to send).
void send_frame(VideoRoad& r, int slot_index) {
  Slot& slot = r.slots[static_cast<size_t>(slot_index)];
  {
    std::lock_guard lock(r.mailbox.mutex);
    if (!r.mailbox.full) {
      r.road.lend(slot_index);
      r.mailbox.slot = slot_index;
      r.mailbox.full = true;
      r.mailbox.filled.notify_one();
    }
  }
  if (slot.length > 0) {
    ++r.rep.bgra_packets;
    r.rep.bgra_bytes += slot.length;
    r.road.send(slot_index);
  } else {
    r.road.give_back(slot_index);
  }
}

// Road 2: converts, encodes and decodes each frame it is lent through the
// I420 input, and measures the plain decoder's pictures.
void run_comparison_road(VideoRoad& r) {
  lower_this_thread();
  VideoReport& rep = r.rep;
  const size_t pixels = r.pixels;
  Bytes i420(pixels * 3 / 2), picture_bgr(pixels * 3), packet(pixels * 4 + 65536);
  WaitingFrames i420_waiting;
  for (;;) {
    int slot_index;
    {
      std::unique_lock lock(r.mailbox.mutex);
      r.mailbox.filled.wait(lock, [&] { return r.mailbox.full || r.mailbox.closed; });
      if (!r.mailbox.full) return;
      slot_index = r.mailbox.slot;
    }
    // Read in place: the slot stays lent until the end of this round.
    struct Lent {
      SlotQueue& road;
      int slot;
      ~Lent() { road.give_back(slot); }
    } lent{r.road, slot_index};
    const uint8_t* frame = r.slots[static_cast<size_t>(slot_index)].frame.data();
    {
      Timed t(rep.convert);
      RGBA32toI420ConverterAction(r.converter.get(), frame, i420.data());
    }
    int32_t length = 0;
    bool ok;
    {
      Timed t(rep.encode_i420);
      ok = VideoEncodeYUV420P(r.i420_encoder.get(), i420.data(), static_cast<int32_t>(i420.size()),
                              0, packet.data(), &length);
    }
    if (!ok) {
      r.comparison_error = "VideoEncodeYUV420P failed (" + r.encoder_what + ")";
      return;
    }
    if (length > 0) {
      ++rep.i420_packets;
      rep.i420_bytes += length;
      int32_t picture_length = 0;
      {
        Timed t(rep.plain_decode);
        ok = VideoDecode(r.plain_decoder.get(), packet.data(), length, picture_bgr.data(),
                         &picture_length);
      }
      if (!ok) {
        r.comparison_error =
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
    std::lock_guard lock(r.mailbox.mutex);
    r.mailbox.full = false;
  }
}

// ---- Decode -----------------------------------------------------------------

// The window, and the window decoder that draws into it; without one, a
// plain decoder stands in.
bool open_window_decoder(VideoRoad& r, std::string& error) {
  const Options& o = r.o;
  const int w = r.w, h = r.h;
  // On a private server the window has a server of its own; on a desktop it
  // goes beside the captured part when there is room, so that it does not
  // capture itself.
  const int left = !r.own && r.geometry.width >= 2 * w ? w : 0;
  const int top = !r.own && left == 0 && r.geometry.height >= 2 * h ? h : 0;
  r.window = create_window(*r.window_x, 0, left, top, w, h, "QuelmoCodecs demo");
  const char* codec = codec_name(o.codec);
  const auto window_handle = reinterpret_cast<QcWindowHandle>(static_cast<uintptr_t>(r.window));
  r.window_decoder.reset(VideoDecoderOpen2(window_handle, 0, o.codec, 0, w, h, 0, 0));
  if (r.window_decoder) {
    VideoDecoderChangeRenderRegion(r.window_decoder.get(), 0, 0, w, h);
  } else {
    // Without a window decoder the road still runs, decoded by a plain
    // decoder, and says so: the window then stays black.
    std::printf(
        "note: no window decoder: VideoDecoderOpen2 opened none for %s into window 0x%x of "
        "display %s\n      (GetLastErrorCode %d); the captured road decodes with a plain "
        "VideoDecoderOpen decoder\n      instead, and the window stays black\n",
        codec, r.window, r.window_display_name.c_str(), GetLastErrorCode());
    r.window_decoder.reset(VideoDecoderOpen(o.codec, 0, w, h, 0, 0));
    r.rep.window_path = false;
    r.rep.window_decode.name = "VideoDecodeToRGBA32, plain (no window)";
  }
  if (!r.plain_decoder || !r.window_decoder) {
    error = std::string("VideoDecoderOpen failed: no software ") + codec + " decoder";
    return false;
  }
  return true;
}

// The receiver: decodes each packet sent into the window with a download,
// and hands each picture shown to the measurer with its captured frame.
void decode_packets(VideoRoad& r) {
  int pending[kMaxPending];  // decoded slots still waiting for their picture, oldest first
  int pending_count = 0;
  int64_t decoded = 0;
  int picture = r.measuring.take_free();
  for (int slot_index; (slot_index = r.road.receive()) >= 0;) {
    Slot& slot = r.slots[static_cast<size_t>(slot_index)];
    Shown& out = r.shown[static_cast<size_t>(picture)];
    int32_t picture_length = 0;
    bool ok;
    {
      Timed t(r.rep.window_decode);
      ok = VideoDecodeToRGBA32(r.window_decoder.get(), slot.packet.data(), slot.length,
                               out.picture.data(), &picture_length);
    }
    if (!ok) {
      r.receiver_error = "the window decoder refused packet " + std::to_string(decoded);
      r.road.close();
      break;
    }
    ++decoded;
    pending[pending_count++] = slot_index;
    // Pictures come out in order, at most one per packet: the oldest
    // waiting frame is the one this picture shows.
    if (picture_length == r.frame_bytes) {
      r.last_shown = Clock::now();
      out.slot = pending[0];
      r.road.lend(out.slot);
      out.latency = std::chrono::duration<double>(r.last_shown -
                                                  r.slots[static_cast<size_t>(out.slot)].captured)
                        .count();
      out.window_decode_ms = r.rep.window_decode.ms_per_call();
      r.measuring.send(picture);
      picture = r.measuring.take_free();
    }
    // A slot goes back once shown, or when a decoder holding pictures back
    // would otherwise keep too many.
    if (picture_length == r.frame_bytes || pending_count == kMaxPending) {
      r.road.give_back(pending[0]);
      std::copy(pending + 1, pending + pending_count, pending);
      --pending_count;
    }
  }
  for (int k = 0; k < pending_count; ++k) r.road.give_back(pending[k]);
  r.measuring.give_back(picture);
  r.measuring.close();
}

// ---- Show -------------------------------------------------------------------

// The measurer: each picture shown against its captured frame, on a
// progress line; keeps the last for the picture file.
void show_pictures(VideoRoad& r) {
  VideoReport& rep = r.rep;
  Progress progress;
  int kept = -1;  // the last picture measured, for the picture file
  for (int index; (index = r.measuring.receive()) >= 0;) {
    const Shown& s = r.shown[static_cast<size_t>(index)];
    ++rep.shown;
    rep.latency_seconds_sum += s.latency;
    rep.latency_seconds_max = std::max(rep.latency_seconds_max, s.latency);
    rep.bgra_psnr.add(bgr_mse(s.picture.data(), 4,
                              r.slots[static_cast<size_t>(s.slot)].frame.data(), 4, r.pixels));
    if (kept >= 0) {
      r.road.give_back(r.shown[static_cast<size_t>(kept)].slot);
      r.measuring.give_back(kept);
    }
    kept = index;
    char line[256];
    std::snprintf(line, sizeof line,
                  "video: picture %lld/%d  window decode %s  latency %s  PSNR %.1f dB",
                  static_cast<long long>(rep.shown), rep.frames, ms(s.window_decode_ms).c_str(),
                  ms(rep.latency_seconds_sum * 1000 / rep.shown).c_str(), rep.bgra_psnr.mean_db());
    progress.update(line);
  }
  if (kept >= 0) {
    const Shown& s = r.shown[static_cast<size_t>(kept)];
    const Bytes& frame = r.slots[static_cast<size_t>(s.slot)].frame;
    std::copy(frame.begin(), frame.end(), r.last_captured.begin());
    std::copy(s.picture.begin(), s.picture.end(), r.last_decoded.begin());
    r.have_last = true;
    r.road.give_back(s.slot);
    r.measuring.give_back(kept);
  }
  char line[160];
  std::snprintf(line, sizeof line, "video: %lld pictures shown", static_cast<long long>(rep.shown));
  progress.finish(line);
}

// What the window shows now is the last picture the window decoder drew:
// read back, measured against it, and written beside the captured frame and
// the decoded picture into frames.png.
bool show_last_frame(VideoRoad& r, std::string& error) {
  const int w = r.w, h = r.h;
  Bytes window_contents;
  if (!get_picture(*r.window_x, r.window, w, h, window_contents)) {
    std::printf("note: the decoding window could not be read back (is it on screen?)\n");
  } else if (r.have_last) {
    r.rep.window_psnr =
        psnr_from_mse(bgr_mse(window_contents.data(), 4, r.last_decoded.data(), 4, r.pixels));
  }
  r.window_decoder.reset();
  destroy_window(*r.window_x, r.window);

  const std::string png = r.o.out_dir + "/frames.png";
  if (!r.have_last) r.last_captured.clear(), r.last_decoded.clear();
  const Bytes panels = side_by_side(r.last_captured, r.last_decoded, window_contents, w, h);
  error = write_png_rgba(png, panels.data(), 3 * w + 16, h);
  if (!error.empty()) return false;
  r.rep.files.push_back(png + "  (captured | decoded | window contents, last frame)");
  return true;
}

}  // namespace

bool run_video_road(const Options& o, VideoReport& rep, std::string& error) {
  VideoRoad r(o, rep);
  if (!open_capture(r, error) || !open_encoders(r, error) || !open_window_decoder(r, error)) {
    return false;
  }
  make_slots(r);
  rep.frames = std::max(1, static_cast<int>(std::lround(o.duration * o.fps)));

  // Every stage after the sender's runs on a thread of its own: the desktop
  // changes, the receiver decodes, the measurer takes what is shown, and
  // road 2 compares on spare cores.
  if (r.scene_drawn) r.scene_thread = std::thread([&] { draw_scene(r); });
  std::thread receiver([&] { decode_packets(r); });
  std::thread measurer([&] { show_pictures(r); });
  std::thread comparison([&] { run_comparison_road(r); });

  const auto start = Clock::now();
  for (int i = 0; i < rep.frames && error.empty(); ++i) {
    const int slot = capture_frame(r);
    if (slot < 0) break;  // the receiver stopped
    if (!encode_frame(r, slot, i, error)) break;
    send_frame(r, slot);
    // Frames leave at the frame rate, as in a live share; a slow stage
    // makes the sender wait for a slot instead.
    const auto due = start + std::chrono::duration<double>((i + 1.0) / o.fps);
    std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
  }

  if (r.previous >= 0) r.road.give_back(r.previous);
  r.road.close();
  receiver.join();
  measurer.join();
  {
    std::lock_guard lock(r.mailbox.mutex);
    r.mailbox.closed = true;
  }
  r.mailbox.filled.notify_one();
  comparison.join();
  r.stop_scene = true;
  if (r.scene_thread.joinable()) r.scene_thread.join();
  rep.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (rep.shown > 0) {
    rep.pipeline_seconds = std::chrono::duration<double>(r.last_shown - start).count();
  }
  if (error.empty()) error = r.receiver_error;
  if (error.empty()) error = r.comparison_error;
  if (!error.empty()) return false;
  std::printf("video: %d frames in %.1f s\n", rep.frames, rep.wall_seconds);

  return show_last_frame(r, error);
}
