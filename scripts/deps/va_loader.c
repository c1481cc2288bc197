/* libva, loaded at run time. FFmpeg's VAAPI code is linked against these
 * definitions instead of libva itself, so that libQuelmoCodecs.so loads on
 * machines without libva and its VAAPI encoder works where libva.so.2 and
 * libva-drm.so.2 are installed. Each function forwards to libva's own; without
 * libva no display can be made (vaGetDisplayDRM returns NULL) and every other
 * call fails with a VA status, so the device creation fails cleanly. A libva
 * older than these headers lacks some functions: they report
 * VA_STATUS_ERROR_UNIMPLEMENTED, which FFmpeg checks for (vaSyncBuffer). */
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <va/va.h>
#include <va/va_drm.h>

/* Handle of libva.so.2, or NULL if it could not be loaded. It is written only in va_open, and
   nothing here closes it, which keeps the function pointers cached by the forwarders valid. */
static void* va_library;
/* NULL when either libva.so.2 or libva-drm.so.2 fails to load. Only vaGetDisplayDRM is looked up
   through this handle; the other forwarders use va_library. */
static void* va_drm_library;
/* Limits loading to a single attempt. A failure is final too: if libva is installed while the
   process runs, the handles stay NULL, since only dlsym is repeated by later calls, not dlopen. */
static pthread_once_t va_once = PTHREAD_ONCE_INIT;

/* Run through pthread_once, so it takes no arguments and returns nothing; the two handles are its
   only result. A failed dlopen is not reported here and shows up later as a NULL from va_symbol. */
static void va_open(void) {
  /* RTLD_NOW binds the library's undefined functions during loading, so a library with
     unresolvable ones fails here and counts as missing instead of breaking in a later call.
     RTLD_LOCAL keeps libva's names out of the global scope, where they would meet the functions of
     the same names defined below. */
  va_library = dlopen("libva.so.2", RTLD_NOW | RTLD_LOCAL);
  /* Tried only once libva itself is loaded, so a non-NULL va_drm_library implies a non-NULL
     va_library. The reverse does not hold: with libva.so.2 alone, vaGetDisplayDRM returns NULL
     while vaErrorStr can still reach libva. */
  if (va_library) va_drm_library = dlopen("libva-drm.so.2", RTLD_NOW | RTLD_LOCAL);
}

/* Slow path of the forwarders, reached while their cached pointer is still NULL. The name comes
   from the macro's #name, so it is spelled exactly like the exported function. A missing library
   and a missing function both give NULL, and the forwarder answers both with its fallback.
   Searching through a library handle matters because this file defines the same names: a lookup
   that found the forwarder itself would make it call itself without end. */
static void* va_symbol(int drm, const char* name) {
  /* Must come before the handles are read. When several threads make their first VA call at once,
     one runs va_open and the others wait here until it has returned; its writes are then visible
     to them, so the handles need no lock of their own. */
  pthread_once(&va_once, va_open);
  /* A nonzero drm picks libva-drm, zero picks libva. */
  void* library = drm ? va_drm_library : va_library;
  /* The NULL test is needed because glibc's RTLD_DEFAULT is a null handle: dlsym would then search
     the global scope and might return this file's own forwarder. A NULL result is not cached by
     the caller, so a function that libva lacks is looked up again on each call. */
  return library ? dlsym(library, name) : NULL;
}

/* Defines NAME(PARAMS) forwarding ARGS to libva's NAME, or returning
 * FALLBACK when libva (or that function of it) is missing. The header's
 * declaration checks every signature. */
#define VA_FORWARD(drm, ret, name, params, args, fallback)       \
  ret name params {                                              \
    typedef ret(*name##_fn) params;                              \
    static name##_fn resolved;                                   \
    name##_fn fn = __atomic_load_n(&resolved, __ATOMIC_ACQUIRE); \
    if (!fn) {                                                   \
      fn = (name##_fn)va_symbol(drm, #name);                     \
      if (!fn) return fallback;                                  \
      __atomic_store_n(&resolved, fn, __ATOMIC_RELEASE);         \
    }                                                            \
    return fn args;                                              \
  }

/* Fallback of the forwarders that return VAStatus. It differs from VA_STATUS_SUCCESS, so a caller
   that checks the status does not go on to use output parameters, which the fallback path leaves
   unwritten. The other forwarders fall back to values that fit their type: 0 for the vaMaxNum
   counts, a string literal instead of NULL for the text functions, and NULL for the callback
   setters. */
#define VA_MISSING VA_STATUS_ERROR_UNIMPLEMENTED

/* The only forwarder that passes 1 for drm. On the first call its static pointer is NULL, so
   va_symbol(1, "vaGetDisplayDRM") looks it up and the address is stored; later calls load that
   address and jump straight to it. Two threads may both do the first lookup, but they store the
   same address. The static belongs to each expansion, so every function below resolves separately,
   on its own first use. */
VA_FORWARD(1, VADisplay, vaGetDisplayDRM, (int fd), (fd), NULL)

VA_FORWARD(0, VAStatus, vaInitialize, (VADisplay dpy, int* major, int* minor), (dpy, major, minor),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaTerminate, (VADisplay dpy), (dpy), VA_MISSING)
VA_FORWARD(0, const char*, vaQueryVendorString, (VADisplay dpy), (dpy), "")
VA_FORWARD(0, const char*, vaErrorStr, (VAStatus status), (status), "libva is not installed")
VA_FORWARD(0, const char*, vaProfileStr, (VAProfile profile), (profile), "<unknown profile>")
VA_FORWARD(0, const char*, vaEntrypointStr, (VAEntrypoint entrypoint), (entrypoint),
           "<unknown entrypoint>")
VA_FORWARD(0, VAStatus, vaSetDriverName, (VADisplay dpy, char* driver_name), (dpy, driver_name),
           VA_MISSING)
VA_FORWARD(0, VAMessageCallback, vaSetErrorCallback,
           (VADisplay dpy, VAMessageCallback callback, void* user_context),
           (dpy, callback, user_context), NULL)
VA_FORWARD(0, VAMessageCallback, vaSetInfoCallback,
           (VADisplay dpy, VAMessageCallback callback, void* user_context),
           (dpy, callback, user_context), NULL)

VA_FORWARD(0, int, vaMaxNumProfiles, (VADisplay dpy), (dpy), 0)
VA_FORWARD(0, int, vaMaxNumEntrypoints, (VADisplay dpy), (dpy), 0)
VA_FORWARD(0, int, vaMaxNumImageFormats, (VADisplay dpy), (dpy), 0)
VA_FORWARD(0, VAStatus, vaQueryConfigProfiles,
           (VADisplay dpy, VAProfile* profile_list, int* num_profiles),
           (dpy, profile_list, num_profiles), VA_MISSING)
VA_FORWARD(0, VAStatus, vaQueryConfigEntrypoints,
           (VADisplay dpy, VAProfile profile, VAEntrypoint* entrypoint_list, int* num_entrypoints),
           (dpy, profile, entrypoint_list, num_entrypoints), VA_MISSING)
VA_FORWARD(0, VAStatus, vaGetConfigAttributes,
           (VADisplay dpy, VAProfile profile, VAEntrypoint entrypoint, VAConfigAttrib* attrib_list,
            int num_attribs),
           (dpy, profile, entrypoint, attrib_list, num_attribs), VA_MISSING)
VA_FORWARD(0, VAStatus, vaCreateConfig,
           (VADisplay dpy, VAProfile profile, VAEntrypoint entrypoint, VAConfigAttrib* attrib_list,
            int num_attribs, VAConfigID* config_id),
           (dpy, profile, entrypoint, attrib_list, num_attribs, config_id), VA_MISSING)
VA_FORWARD(0, VAStatus, vaDestroyConfig, (VADisplay dpy, VAConfigID config_id), (dpy, config_id),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaQuerySurfaceAttributes,
           (VADisplay dpy, VAConfigID config, VASurfaceAttrib* attrib_list,
            unsigned int* num_attribs),
           (dpy, config, attrib_list, num_attribs), VA_MISSING)

VA_FORWARD(0, VAStatus, vaCreateSurfaces,
           (VADisplay dpy, unsigned int format, unsigned int width, unsigned int height,
            VASurfaceID* surfaces, unsigned int num_surfaces, VASurfaceAttrib* attrib_list,
            unsigned int num_attribs),
           (dpy, format, width, height, surfaces, num_surfaces, attrib_list, num_attribs),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaDestroySurfaces, (VADisplay dpy, VASurfaceID* surfaces, int num_surfaces),
           (dpy, surfaces, num_surfaces), VA_MISSING)
VA_FORWARD(0, VAStatus, vaSyncSurface, (VADisplay dpy, VASurfaceID render_target),
           (dpy, render_target), VA_MISSING)
VA_FORWARD(0, VAStatus, vaExportSurfaceHandle,
           (VADisplay dpy, VASurfaceID surface_id, uint32_t mem_type, uint32_t flags,
            void* descriptor),
           (dpy, surface_id, mem_type, flags, descriptor), VA_MISSING)

VA_FORWARD(0, VAStatus, vaCreateContext,
           (VADisplay dpy, VAConfigID config_id, int picture_width, int picture_height, int flag,
            VASurfaceID* render_targets, int num_render_targets, VAContextID* context),
           (dpy, config_id, picture_width, picture_height, flag, render_targets, num_render_targets,
            context),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaDestroyContext, (VADisplay dpy, VAContextID context), (dpy, context),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaCreateBuffer,
           (VADisplay dpy, VAContextID context, VABufferType type, unsigned int size,
            unsigned int num_elements, void* data, VABufferID* buf_id),
           (dpy, context, type, size, num_elements, data, buf_id), VA_MISSING)
VA_FORWARD(0, VAStatus, vaDestroyBuffer, (VADisplay dpy, VABufferID buffer_id), (dpy, buffer_id),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaMapBuffer, (VADisplay dpy, VABufferID buf_id, void** pbuf),
           (dpy, buf_id, pbuf), VA_MISSING)
VA_FORWARD(0, VAStatus, vaUnmapBuffer, (VADisplay dpy, VABufferID buf_id), (dpy, buf_id),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaSyncBuffer, (VADisplay dpy, VABufferID buf_id, uint64_t timeout_ns),
           (dpy, buf_id, timeout_ns), VA_MISSING)
VA_FORWARD(0, VAStatus, vaAcquireBufferHandle,
           (VADisplay dpy, VABufferID buf_id, VABufferInfo* buf_info), (dpy, buf_id, buf_info),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaReleaseBufferHandle, (VADisplay dpy, VABufferID buf_id), (dpy, buf_id),
           VA_MISSING)
VA_FORWARD(0, VAStatus, vaBeginPicture,
           (VADisplay dpy, VAContextID context, VASurfaceID render_target),
           (dpy, context, render_target), VA_MISSING)
VA_FORWARD(0, VAStatus, vaRenderPicture,
           (VADisplay dpy, VAContextID context, VABufferID* buffers, int num_buffers),
           (dpy, context, buffers, num_buffers), VA_MISSING)
VA_FORWARD(0, VAStatus, vaEndPicture, (VADisplay dpy, VAContextID context), (dpy, context),
           VA_MISSING)

VA_FORWARD(0, VAStatus, vaQueryImageFormats,
           (VADisplay dpy, VAImageFormat* format_list, int* num_formats),
           (dpy, format_list, num_formats), VA_MISSING)
VA_FORWARD(0, VAStatus, vaCreateImage,
           (VADisplay dpy, VAImageFormat* format, int width, int height, VAImage* image),
           (dpy, format, width, height, image), VA_MISSING)
VA_FORWARD(0, VAStatus, vaDestroyImage, (VADisplay dpy, VAImageID image), (dpy, image), VA_MISSING)
VA_FORWARD(0, VAStatus, vaDeriveImage, (VADisplay dpy, VASurfaceID surface, VAImage* image),
           (dpy, surface, image), VA_MISSING)
VA_FORWARD(0, VAStatus, vaGetImage,
           (VADisplay dpy, VASurfaceID surface, int x, int y, unsigned int width,
            unsigned int height, VAImageID image),
           (dpy, surface, x, y, width, height, image), VA_MISSING)
VA_FORWARD(0, VAStatus, vaPutImage,
           (VADisplay dpy, VASurfaceID surface, VAImageID image, int src_x, int src_y,
            unsigned int src_width, unsigned int src_height, int dest_x, int dest_y,
            unsigned int dest_width, unsigned int dest_height),
           (dpy, surface, image, src_x, src_y, src_width, src_height, dest_x, dest_y, dest_width,
            dest_height),
           VA_MISSING)
