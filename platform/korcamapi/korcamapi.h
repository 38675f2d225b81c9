#pragma once
/*
 * korcamapi: the camera SDK's C interface, here over simulated cameras.
 *
 * Conventions shared by every function
 * - The camera handle comes first. Results that are "true" are non-zero; on failure a function returns
 *   0 (or -1 where it says so) and sets the calling thread's last error (korcam_last_error). A
 *   successful call leaves the last error as it was.
 * - Out-pointers may be null when the caller does not want that value.
 * - Frames come bottom row first: row 0 of a buffer is the lowest row of the picture. Sensor
 *   coordinates (format offsets) count from the top-left pixel of the sensor.
 * - Colour sensors carry an RGGB mosaic in sensor coordinates: sensor row 0 reads R Gr R Gr ...,
 *   row 1 reads Gb B Gb B ... ("green 1" is Gr, "green 2" is Gb). Offsets of colour formats are even,
 *   so a bottom-row-first buffer starts with a Gb B row.
 * - 8-bit samples are the ADC value's top 8 bits. 16-bit samples are the ADC value shifted to the top
 *   of 16 bits (the low 16 - ADC bits are 0), stored low byte first unless property 80's flags lack
 *   KORCAM_FLAG_LOW_BYTE_FIRST (then high byte first).
 * - 24-, 32- and 48-bit pixels are in the order blue, green, red (32-bit: then 255); 48-bit samples
 *   are native uint16.
 * - All functions may be called from any thread; calls on one camera are serialised inside. Callbacks
 *   run on the camera's own delivery thread. There, korcam_stream_control, korcam_take_video,
 *   korcam_fast_frames_begin, korcam_fast_frame_read, korcam_fast_frames_end and the closing of the
 *   camera's last handle fail with KORCAM_ERR_BUSY (they would wait for the thread itself).
 *
 * Which cameras are attached (simulation):
 *   KORCAM_SIM_CAMERAS  list of cameras, separated by ',' or new lines; an empty value attaches none.
 *   KORCAM_SIM_CONFIG   path of a file holding the same list, one or more cameras per line;
 *                       '#' starts a comment. Used when KORCAM_SIM_CAMERAS is not set; a file that
 *                       cannot be read attaches none.
 *   Neither set: one colour camera, "colour5m" (model 453, 2592 x 1944).
 *   camera  := model { ':' option }
 *   model   := a model alias ("colour5m", "mono1m", ... see korcamapi_sim.h) or its numeric id
 *              (decimal or 0x hex)
 *   option  := serial=N | seed=N | colour | mono | interface=1..4 | noise=PERCENT | stage=PIXELS
 *              | open_fail | grab_fail[=N] | unplug=N | fail=PROPERTY | stall[=0|1] | slow=MS
 *     serial     serial number (default 1000 + position in the list)
 *     seed       specimen and noise seed (default: the serial number)
 *     colour, mono   override the model's sensor kind
 *     interface  interface type reported (default: the model's)
 *     noise      read noise, standard deviation in percent of full scale (default 0.4)
 *     stage      horizontal stage drift in pixels per frame, rounded down to even (default 2; 0 still)
 *     open_fail  korcam_open of this camera fails
 *     grab_fail  every frame grab after the first N (default 0) fails with KORCAM_ERR_GRAB_FAILED
 *     unplug     the camera is unplugged after delivering N more stream frames
 *     fail       every get, set and range call of that property id fails (repeatable)
 *     stall      triggered stills never become ready (the camera stops answering); stall=0 ends it
 *     slow       making each frame's pixels takes MS more, as on a loaded host; time-outs do not
 *                count the simulation's own pixel making
 *   Example: KORCAM_SIM_CAMERAS="colour5m:noise=0,mono1m:serial=77:grab_fail=100"
 *   Entries that cannot be parsed are reported on standard error and skipped; at most 128 cameras
 *   are attached (the camera library's enumeration): a longer start-up list is cut there, with a
 *   report, and the test hooks refuse it.
 */

#include <stdint.h>

#define KORCAMAPI __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- handles ---- */

/* An open camera; 0 is no camera. Several handles may refer to one camera (korcam_open twice):
 * they share its settings, stream and callbacks. */
typedef struct korcam_camera* KORCAM_HANDLE;
/* A window reference the SDK keeps for stream modes 2 and 5 and hands back (korcam_video_window).
 * Opaque to the SDK; never dereferenced. */
typedef void* KORCAM_WINDOW;

/* ---- records ---- */

typedef struct KORCAM_FRAME_FORMAT {
  int32_t x_offset;     /* sensor pixels from the left edge */
  int32_t y_offset;     /* sensor pixels from the top edge */
  int32_t width;        /* sensor pixels covered: delivered width x subsample_x */
  int32_t height;       /* sensor pixels covered: delivered height x subsample_y */
  int32_t pixel_format; /* KORCAM_PIXEL_GREY8 (8-bit samples) or KORCAM_PIXEL_GREY16 (16-bit) */
  uint16_t subsample_x; /* 1 .. 8 */
  uint16_t flags_x;     /* KORCAM_FORMAT_BINNING: the factor bins, else it sub-samples */
  uint16_t subsample_y;
  uint16_t flags_y;
} KORCAM_FRAME_FORMAT;

typedef struct KORCAM_SNAPSHOT {
  float exposure_ms;
  float gain;
  float gain_red;
  float gain_blue;
  float gain_green1;
  float gain_green2;
  int32_t reserved1[3]; /* 0 */
  float timeout_ms;     /* <= 0: automatic (exposure + delay + readout + 3000 ms) */
  KORCAM_FRAME_FORMAT format;
  int32_t flags;        /* model-specific; accepted and ignored by the simulated cameras */
  float delay_ms;       /* wait between a trigger and the start of the exposure */
  int32_t fast_frame;   /* accepted; reads without a pending trigger trigger a frame either way */
  int32_t reserved2[3]; /* 0 */
} KORCAM_SNAPSHOT;

typedef struct KORCAM_CONVERSION {
  int32_t demosaic;          /* KORCAM_DEMOSAIC_* */
  int32_t colour_correction; /* 1 .. 6 light source (KORCAM_LIGHT_*), 0 or 14 none */
} KORCAM_CONVERSION;

/* Conversion settings of the image conversions; filled by the caller from properties 66, 3, 2, 71,
 * 69 and 70. */
typedef struct KORCAM_CONVERSION_SETUP {
  int32_t size; /* sizeof(KORCAM_CONVERSION_SETUP) = 44 */
  int32_t demosaic;
  int32_t colour_correction;
  int32_t flip_x;    /* non-zero: mirror left-right */
  int32_t flip_y;    /* non-zero: flip top-bottom */
  float hue;         /* degrees, -180 .. 180 */
  float saturation;  /* 0 .. 2, 1 unchanged */
  int32_t reserved;  /* 0 */
  float level_gain;  /* property 71 */
  float black_level; /* property 69 */
  float sharpness;   /* property 70 */
} KORCAM_CONVERSION_SETUP;

/* Description of the raw frame just taken. The caller sets size = 52; the SDK fills the rest. */
typedef struct KORCAM_FRAME_INFO {
  int32_t size;
  int32_t width; /* delivered pixels */
  int32_t height;
  int32_t pixel_format; /* KORCAM_PIXEL_GREY8 or KORCAM_PIXEL_GREY16 */
  int32_t x_offset;     /* sensor pixels */
  int32_t y_offset;
  uint16_t subsample_x;
  uint16_t flags_x;
  uint16_t subsample_y;
  uint16_t flags_y;
  uint32_t flags; /* KORCAM_INFO_* */
  float exposure_ms;
  float gain;
  uint32_t frame_number; /* counts every frame the camera made since it was attached */
  int32_t model_id;
} KORCAM_FRAME_INFO;

/* Version record; words in this order. firmware and FPGA: major in bits 15-8, minor in 7-0;
 * API and driver: four bytes, most significant first. */
typedef struct KORCAM_VERSION {
  uint32_t firmware;
  uint32_t fpga;
  uint32_t api;
  uint32_t driver;
  uint32_t serial;
  uint32_t model_id;
} KORCAM_VERSION;

/* Raw frame callback (stream frames): frame is the raw frame as delivered (bottom row first), bytes
 * its size; the buffer is the SDK's and valid only during the call. The callback may change the
 * frame in place: frames reach korcam_take_video and the processed frames after every raw callback
 * has run. The result is ignored. */
typedef int32_t (*KORCAM_RAW_CALLBACK)(void* context, uint8_t* frame, uint32_t bytes);
/* Processed frame callback: frame is the stream frame converted for display in the pixel format
 * given at registration (bottom row first unless property 66 flips it), bytes its size, and
 * pixel_format that format; the buffer is the SDK's and valid only during the call. Callbacks of
 * the camera's own processed format (korcam_processed_format) share one buffer, in registration
 * order, so changes made by one reach the next. The result is ignored. */
typedef int32_t (*KORCAM_FRAME_CALLBACK)(void* context, uint8_t* frame, uint32_t bytes, int32_t pixel_format);

/* ---- constants ---- */

enum {
  KORCAM_PIXEL_GREY8 = 0,
  KORCAM_PIXEL_GREY16 = 1,
  KORCAM_PIXEL_RGB24 = 2,
  KORCAM_PIXEL_RGB32 = 6,
  KORCAM_PIXEL_RGB48 = 7
};

enum { KORCAM_FORMAT_BINNING = 1 };

/* KORCAM_FRAME_INFO flags. */
#define KORCAM_INFO_MOSAIC 0x1u         /* the samples are a Bayer mosaic */
#define KORCAM_INFO_INTERLEAVED 0x2u    /* all even rows first, then all odd rows */
#define KORCAM_INFO_COLUMN_OFFSETS 0x4u /* fast readout added column offsets (korcam_process_raw_frame) */
#define KORCAM_INFO_LOW_BYTE_FIRST 0x80000000u

/* Property ids (value float; flags uint32). Ranges and defaults: korcam_property_range. */
enum {
  KORCAM_PROP_BRIGHTNESS = 0, /* -100 .. 100, added in 8-bit levels */
  KORCAM_PROP_CONTRAST = 1,   /* 0 .. 5 */
  KORCAM_PROP_HUE = 2,        /* degrees; colour cameras */
  KORCAM_PROP_SATURATION = 3, /* 0 .. 2; colour cameras */
  KORCAM_PROP_GAMMA = 5,      /* 0.04 .. 4 */
  KORCAM_PROP_EXPOSURE = 20,  /* ms; range maximum: the longest exposure at the current rate.
                                 Writes up to the slowest rate's maximum are kept at any rate
                                 (the stream then slows to one frame per exposure) */
  KORCAM_PROP_GAIN = 40,
  KORCAM_PROP_GAIN_RED = 41, /* analog colour gains; colour cameras */
  KORCAM_PROP_GAIN_BLUE = 42,
  KORCAM_PROP_GAIN_GREEN1 = 43,
  KORCAM_PROP_GAIN_GREEN2 = 44,
  KORCAM_PROP_STILL_EXPOSURE = 50, /* ms; fast frames */
  KORCAM_PROP_STILL_GAIN = 51,
  KORCAM_PROP_STILL_RED = 52,
  KORCAM_PROP_STILL_GREEN1 = 53,
  KORCAM_PROP_STILL_GREEN2 = 54,
  KORCAM_PROP_STILL_BLUE = 55,
  KORCAM_PROP_PREVIEW_QUALITY = 64, /* processed frames: 0 no demosaicing, 1 fast, 2 and up high quality */
  KORCAM_PROP_LIGHT_SOURCE = 65,    /* processed frames' colour correction: 0 none, 1 .. 6 */
  KORCAM_PROP_FLIP = 66,            /* bit 0 mirror, bit 1 flip: colour conversions and processed frames */
  KORCAM_PROP_BLACK_LEVEL = 69,     /* 0 .. 64 8-bit levels subtracted in conversions */
  KORCAM_PROP_SHARPNESS = 70,       /* 0 .. 2 */
  KORCAM_PROP_LEVEL_GAIN = 71,      /* 0.25 .. 4, multiplies converted values */
  KORCAM_PROP_DIGITAL_RED = 72,     /* digital colour gains, applied after the ADC; colour cameras */
  KORCAM_PROP_DIGITAL_GREEN = 73,
  KORCAM_PROP_DIGITAL_BLUE = 74,
  KORCAM_PROP_COLOUR = 80,         /* read only: 1 colour, 0 mono; flags: KORCAM_FLAG_LOW_BYTE_FIRST */
  KORCAM_PROP_SENSOR_WIDTH = 81,   /* read only */
  KORCAM_PROP_SENSOR_HEIGHT = 82,  /* read only */
  KORCAM_PROP_AE_TARGET = 103,     /* 0 .. 255; models with in-camera auto exposure */
  KORCAM_PROP_READOUT_SPEED = 106, /* 0 .. 2; models with readout settings */
  KORCAM_PROP_TEMPERATURE = 108,   /* read: sensor temperature in degrees C; write: cooling target */
  KORCAM_PROP_COOLING = 118,       /* write with KORCAM_FLAG_COOLING_ON: cooling on, 0: off */
  KORCAM_PROP_STILL_READOUT_SPEED = 126,
  KORCAM_PROP_TAP_MODE = 176,      /* 0 single tap, 1 dual, 4 quad (model's multi-tap value) */
  KORCAM_PROP_TAP_ALIGNMENT = 177, /* 0 .. 1, tap-switching models */
  KORCAM_PROP_JPEG_QUALITY = 256   /* 1 .. 100 */
};

/* Write and read flags. */
#define KORCAM_FLAG_COOLING_ON 0x80000000u     /* properties 108 and 118; ignored elsewhere */
#define KORCAM_FLAG_CAMERA_AE 0x40000000u      /* property 20 and 103: in-camera auto exposure */
#define KORCAM_FLAG_LOW_BYTE_FIRST 0x80000000u /* property 80 read: 16-bit samples low byte first */

enum {
  KORCAM_STREAM_STOP = 0,
  KORCAM_STREAM_START = 1,        /* without display */
  KORCAM_STREAM_WINDOW = 2,       /* into the window */
  KORCAM_STREAM_WINDOW_SECOND = 5 /* into the window, second display mode */
};
enum { KORCAM_STATE_STOPPED = 0, KORCAM_STATE_WINDOW = 1, KORCAM_STATE_NO_DISPLAY = 2, KORCAM_STATE_WINDOW_SECOND = 3 };

enum { KORCAM_DEMOSAIC_NONE = 0, KORCAM_DEMOSAIC_FAST = 1, KORCAM_DEMOSAIC_HIGH_QUALITY = 3 };

enum {
  KORCAM_LIGHT_NONE = 0,
  KORCAM_LIGHT_FLUORESCENT = 1,
  KORCAM_LIGHT_DAYLIGHT = 2,
  KORCAM_LIGHT_INCANDESCENT = 3,
  KORCAM_LIGHT_METAL_HALIDE = 4,
  KORCAM_LIGHT_HALOGEN = 5,
  KORCAM_LIGHT_LED = 6,
  KORCAM_CORRECTION_NONE = 14
};

enum { KORCAM_TIMEOUT_VIDEO = 0, KORCAM_TIMEOUT_STILL = 1 };

enum { KORCAM_INTERFACE_USB11 = 1, KORCAM_INTERFACE_USB2 = 2, KORCAM_INTERFACE_USB3 = 3, KORCAM_INTERFACE_GIGE = 4 };

/* Error codes (korcam_last_error). */
enum {
  KORCAM_ERR_NONE = 0,
  KORCAM_ERR_INVALID_HANDLE = 1,
  KORCAM_ERR_USE_VIDEO = 2, /* a still was refused: take video frames instead */
  KORCAM_ERR_INVALID_ARGUMENT = 3,
  KORCAM_ERR_NOT_SUPPORTED = 4, /* property, format or mode the model lacks; read-only property */
  KORCAM_ERR_NOT_STREAMING = 5,
  KORCAM_ERR_DEVICE_REMOVED = 6, /* the camera was unplugged; only korcam_close still works */
  KORCAM_ERR_OPEN_FAILED = 7,
  KORCAM_ERR_GRAB_FAILED = 8,
  KORCAM_ERR_BUSY = 9, /* not allowed now (for example from a callback) */
  KORCAM_ERR_NOT_IN_FAST_MODE = 10,
  KORCAM_ERR_NO_CALLBACK = 11,
  KORCAM_ERR_NO_FRAME = 12, /* no frame taken yet to describe */
  KORCAM_ERR_FILE = 13,     /* an image or movie file could not be written */
  KORCAM_ERR_BAD_MOVIE = 14,     /* a movie file is missing, damaged or of a kind the SDK cannot read */
  KORCAM_ERR_NOT_RECORDING = 15, /* a movie recording was to be stopped that was not running */
  KORCAM_ERR_TIMEOUT = 19,
  KORCAM_ERR_HELPER_MISSING = 38,
  KORCAM_ERR_CANCELLED = 48
};

/* ---- cameras ---- */

/* Number of attached cameras, or < 0 on an error. */
KORCAMAPI int32_t korcam_camera_count(void);
/* Fills up to n version records, one per attached camera in enumeration order; returns the number
 * filled, -1 when records is null with n > 0. */
KORCAMAPI int32_t korcam_enum_versions(KORCAM_VERSION* records, int32_t n);
/* Opens the camera at 1-based enumeration position index; 0 on failure. */
KORCAMAPI KORCAM_HANDLE korcam_open(int32_t index);
/* Closes the handle. The last handle of a camera stops its stream and fast frames (joining the
 * delivery thread), wakes blocked calls and removes the callbacks registered through it; the camera
 * keeps its settings while attached. Works on unplugged cameras too. */
KORCAMAPI int32_t korcam_close(KORCAM_HANDLE camera);
KORCAMAPI int32_t korcam_camera_versions(KORCAM_HANDLE camera, KORCAM_VERSION* record);
KORCAMAPI int32_t korcam_camera_id(KORCAM_HANDLE camera, int32_t* model_id);
KORCAMAPI int32_t korcam_interface_type(KORCAM_HANDLE camera, int32_t* type);
/* Resets properties, format (full sensor, 8-bit, fastest rate), taps, auto exposure and cooling to
 * their defaults. The stream keeps running when it ran; queued frames are dropped. */
KORCAMAPI int32_t korcam_reset_camera(KORCAM_HANDLE camera);

/* ---- properties ---- */

KORCAMAPI int32_t korcam_get_property(KORCAM_HANDLE camera, int32_t id, float* value, uint32_t* flags);
/* Values outside the range are clamped (success). Fails for ids the model lacks and read-only ones. */
KORCAMAPI int32_t korcam_set_property(KORCAM_HANDLE camera, int32_t id, float value, uint32_t flags);
KORCAMAPI int32_t korcam_property_range(KORCAM_HANDLE camera, int32_t id, float* minimum, float* maximum,
                                        float* default_value, uint32_t* flags);

/* ---- formats and rates ---- */

/* The stream format and its frame rate (frames per second). */
KORCAMAPI int32_t korcam_get_format(KORCAM_HANDLE camera, KORCAM_FRAME_FORMAT* format, float* rate);
/* Sets the stream format at the listed rate nearest to and not above rate (below the slowest: the
 * slowest). The camera adjusts the region to fit: the delivered size is rounded down to even on
 * colour sensors, a window wider or higher than the sensor is cut to it, the window is moved inside
 * the sensor and colour offsets are rounded down to even; korcam_get_format reports the result.
 * Fails for a pixel format or factor the model lacks. Allowed while streaming: queued frames are
 * dropped and the next frame has the new format. */
KORCAMAPI int32_t korcam_set_format(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, float rate);
/* n = 0: the number of rates of the current format, pixel format and tap mode. n > 0: fills up to n
 * rates, slowest first, and returns the number filled. */
KORCAMAPI int32_t korcam_frame_rates(KORCAM_HANDLE camera, int32_t n, float* rates);

/* ---- streaming ---- */

/* mode KORCAM_STREAM_*. Starting while streaming changes the mode and window only; while in
 * fast-frame mode the stream starts when fast-frame mode ends. Stopping joins the delivery thread
 * and drops queued frames. Frames are made every max(1000 / rate, exposure) ms. */
KORCAMAPI int32_t korcam_stream_control(KORCAM_HANDLE camera, int32_t mode, KORCAM_WINDOW window);
/* KORCAM_STATE_*; reserved is 0. -1 on an invalid handle. */
KORCAMAPI int32_t korcam_stream_state(KORCAM_HANDLE camera, int32_t reserved);
/* The window given with the running stream mode, or 0. */
KORCAMAPI KORCAM_WINDOW korcam_video_window(KORCAM_HANDLE camera);
/* Takes n frames from the stream into buffer, one after another (frame bytes: delivered width x
 * height x 1 or 2); a null buffer discards them. Frames not yet taken are queued, the newest two
 * kept; the call waits for further frames, each at most the video time-out. Fails when not streaming
 * (KORCAM_ERR_NOT_STREAMING), on time-out, abort, unplugging, an injected grab failure, or when the
 * format changes during the call (KORCAM_ERR_BUSY). */
KORCAMAPI int32_t korcam_take_video(KORCAM_HANDLE camera, int32_t n, void* buffer);
/* Describes the last frame korcam_take_video returned (info->size must be 52). */
KORCAMAPI int32_t korcam_video_frame_info(KORCAM_HANDLE camera, KORCAM_FRAME_INFO* info);
/* Describes the last still (fast frame) read. */
KORCAMAPI int32_t korcam_still_frame_info(KORCAM_HANDLE camera, KORCAM_FRAME_INFO* info);
/* Measured delivery rate of the running stream in frames per second (0 before two frames). */
KORCAMAPI int32_t korcam_frame_rate_now(KORCAM_HANDLE camera, float* fps);
/* which KORCAM_TIMEOUT_VIDEO (each frame of korcam_take_video; automatic: two frame periods +
 * 1000 ms) or KORCAM_TIMEOUT_STILL (fast-frame reads); ms <= 0 restores the automatic value. */
KORCAMAPI int32_t korcam_set_timeout(KORCAM_HANDLE camera, int32_t which, float ms);
/* Wakes every korcam_take_video and korcam_fast_frame_read waiting on the camera; they fail with
 * KORCAM_ERR_CANCELLED. */
KORCAMAPI int32_t korcam_abort_capture(KORCAM_HANDLE camera);

/* ---- callbacks ---- */

/* Callbacks run on the camera's delivery thread, in registration order, for every stream frame.
 * Registration returns an id >= 0, or -1. Removal returns 1, or 0 for an unknown id; it waits for a
 * running call of that callback to end unless called from the delivery thread. */
KORCAMAPI int32_t korcam_add_stream_callback(KORCAM_HANDLE camera, KORCAM_RAW_CALLBACK callback, void* context);
KORCAMAPI int32_t korcam_remove_stream_callback(KORCAM_HANDLE camera, int32_t id);
/* pixel_format KORCAM_PIXEL_GREY8, RGB24 or RGB32. Processed frames use properties 64, 65, 66 and
 * the tone properties (0, 1, 2, 3, 5, 69, 70, 71). */
KORCAMAPI int32_t korcam_add_frame_callback(KORCAM_HANDLE camera, KORCAM_FRAME_CALLBACK callback, void* context,
                                            int32_t pixel_format);
KORCAMAPI int32_t korcam_remove_frame_callback(KORCAM_HANDLE camera, int32_t id);
/* The pixel format of processed frames: RGB24 on colour cameras, GREY8 on mono cameras. */
KORCAMAPI int32_t korcam_processed_format(KORCAM_HANDLE camera, int32_t* pixel_format);

/* ---- fast frames (triggered stills) ---- */

/* Enters fast-frame mode with the record's format (adjusted as korcam_set_format does), exposure,
 * gain and colour gains, which become properties 50 .. 55; a running stream pauses until
 * korcam_fast_frames_end. Fails for a 16-bit format on a model without 16-bit samples. */
KORCAMAPI int32_t korcam_fast_frames_begin(KORCAM_HANDLE camera, const KORCAM_SNAPSHOT* snapshot);
/* Starts one exposure (after the record's delay); a frame already pending or unread is dropped. */
KORCAMAPI int32_t korcam_fast_frame_trigger(KORCAM_HANDLE camera);
/* Copies the triggered frame into buffer (the caller's: the fast-frame format's delivered width x
 * height x 1 or 2 bytes), waiting for it; without a pending trigger it triggers one itself. Waits at
 * most the still time-out (automatic: until 3000 ms after the frame is due). The frame is ready after
 * delay + exposure + readout (frame bytes / 24 000 bytes per ms). Fails after an injected grab
 * failure like korcam_take_video. */
KORCAMAPI int32_t korcam_fast_frame_read(KORCAM_HANDLE camera, void* buffer);
/* Leaves fast-frame mode; a paused stream resumes. */
KORCAMAPI int32_t korcam_fast_frames_end(KORCAM_HANDLE camera);
/* One still with the record's format, exposure and gains, into buffer (the format's delivered width x
 * height x 1 or 2 bytes): fast-frame mode for one read, then back to the stream as it was. Fails as
 * korcam_fast_frames_begin and korcam_fast_frame_read do. */
KORCAMAPI int32_t korcam_take_snapshot(KORCAM_HANDLE camera, const KORCAM_SNAPSHOT* snapshot, void* buffer);
/* Raw callbacks of fast frames: called on the delivery thread when a triggered frame is ready, before
 * korcam_fast_frame_read copies it (frame and bytes as for stream callbacks). Ids as for stream
 * callbacks. */
KORCAMAPI int32_t korcam_add_still_callback(KORCAM_HANDLE camera, KORCAM_RAW_CALLBACK callback, void* context);
KORCAMAPI int32_t korcam_remove_still_callback(KORCAM_HANDLE camera, int32_t id);

/* ---- pixel shift (models with pixel-shift capture) ---- */

/* Progress of a pixel-shift capture: phase 0 while the sub-frames are taken, 1 while they are combined;
 * percent 0 .. 100 within the phase. Returning 0 cancels the capture. */
typedef int32_t (*KORCAM_PROGRESS_CALLBACK)(void* context, int32_t phase, int32_t percent);

/* Takes subframes (1, 2, 4 or 8) frames of the format's window, moving the sensor by fractions of a pixel
 * between them, and combines them into one picture k times as wide and high as the window's delivered size,
 * k = 1, 2, 3, 4 for 1, 2, 4, 8 sub-frames: (k x width) x (k x height) 24-bit pixels in the caller's buffer.
 * Rows run top-down (row 0 is the top of the picture, unlike frames) unless property 66 flips them (bit 1:
 * bottom row first; bit 0 mirrors): always the reverse of the colour conversions' row order. The format is
 * fitted as korcam_set_format fits it and must be 8-bit with factor 1 on both axes. The sub-frames use the
 * stream's exposure, gain and colour gains (properties 20, 40 .. 44, 72 .. 74); each takes its exposure plus
 * readout. The picture is demosaiced with high quality, colour corrected by property 65 (0: none) and toned
 * as the conversions are. Runs on the calling thread. Fails with KORCAM_ERR_NOT_SUPPORTED on models without
 * pixel shift, KORCAM_ERR_INVALID_ARGUMENT for another count or format, and like korcam_fast_frame_read on
 * an injected grab failure, korcam_abort_capture or unplugging. */
KORCAMAPI int32_t korcam_shift_scan(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, void* rgb24,
                                    int32_t subframes);
/* korcam_shift_scan reporting its progress to progress (may be null) with context. The capture runs on an SDK
 * thread of its own, which calls progress; the call returns when it has ended. A progress result of 0 ends
 * it with KORCAM_ERR_CANCELLED. */
KORCAMAPI int32_t korcam_shift_capture(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, void* rgb24,
                                       int32_t subframes, KORCAM_PROGRESS_CALLBACK progress, void* context);

/* ---- image files ---- */

/* Writes width x height pixels of data (packed rows, bottom row first like frames) to the file at path
 * (UTF-8). The path's extension chooses the file type, in any letter case: ".bmp", ".jpg" (quality 95),
 * ".tif", or ".raw" (the bytes as given, no header). A negative height gives the rows top first (as a
 * top-down DIB does); the file is the same as for those rows given bottom first. pixel_format:
 * KORCAM_PIXEL_GREY8; KORCAM_PIXEL_GREY16 (native uint16; TIFF and raw only); KORCAM_PIXEL_RGB24;
 * KORCAM_PIXEL_RGB32 (JPEG drops the fourth byte, TIFF keeps it as alpha); KORCAM_PIXEL_RGB48 (TIFF and raw
 * only). The file is written under a temporary name and renamed, so a failure leaves any earlier file in
 * place. Fails with KORCAM_ERR_INVALID_ARGUMENT for a null pointer, a side below 1 pixel or an unknown pixel
 * format, KORCAM_ERR_NOT_SUPPORTED for another extension or a pixel format the file type cannot hold, and
 * KORCAM_ERR_FILE when writing fails. */
KORCAMAPI int32_t korcam_save_image_file(int32_t width, int32_t height, int32_t pixel_format, const void* data,
                                         const char* path);
/* korcam_save_image_file for this camera: JPEG files take the camera's JPEG quality (property 256). */
KORCAMAPI int32_t korcam_save_camera_image(KORCAM_HANDLE camera, int32_t width, int32_t height, int32_t pixel_format,
                                           const void* data, const char* path);

/* ---- auto exposure ---- */

/* The SDK adjusts property 20 on every second stream frame towards the mean brightness target
 * (0 .. 255, in 8-bit levels) measured over the window x, y, width, height of the delivered buffer
 * (row 0 is the first delivered row; width or height 0: the whole frame). Exposures stay within the
 * current rate's range; with flicker_ms > 0 they are whole multiples of it (at least one). Models
 * with in-camera auto exposure do the same while property 20 carries KORCAM_FLAG_CAMERA_AE, towards
 * property 103. */
KORCAMAPI int32_t korcam_auto_exposure_on(KORCAM_HANDLE camera, uint8_t target, int32_t x, int32_t y, int32_t width,
                                          int32_t height, float flicker_ms);
KORCAMAPI int32_t korcam_auto_exposure_off(KORCAM_HANDLE camera);

/* ---- white balance ---- */

/* One adjustment of the analog colour gains (41 .. 44) toward a balanced grey of the given ratios
 * (red / green, blue / green of the target colour), measured on the window left, top, width, height
 * of the next stream frame in picture coordinates (top row first; width or height 0: the whole frame).
 * Colour cameras only; needs the stream running. Gains stay within their ranges. */
KORCAMAPI int32_t korcam_white_balance_step(KORCAM_HANDLE camera, float red_to_green, float blue_to_green,
                                            int32_t left, int32_t top, int32_t width, int32_t height);
/* The final adjustment of a one-shot balance; the same measurement as a step. */
KORCAMAPI int32_t korcam_white_balance(KORCAM_HANDLE camera, float red_to_green, float blue_to_green, int32_t left,
                                       int32_t top, int32_t width, int32_t height);

/* ---- conversions ---- */

/* Conversions of a raw frame of width x height samples (source_16bit: 16-bit samples) made by this
 * camera, in the camera's byte order and mosaic. The destination is the caller's: width x height
 * pixels of the output format. Colour outputs (rgb24, rgb48) are bottom row first like the raw frame
 * and apply property 66's mirror and flip (flip: top row first); grey outputs keep the raw frame's
 * geometry and ignore property 66. All apply the camera's tone properties (0, 1, 5, 69, 70, 71);
 * colour outputs also hue and saturation (2, 3). A mono camera's frames convert to grey, and to
 * colour as three equal samples. Frames of an interleaved model are put in row order when their
 * height is the camera's current delivered height at vertical factor 1. */
KORCAMAPI int32_t korcam_convert_rgb24(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width,
                                       int32_t height, int32_t source_16bit, const KORCAM_CONVERSION* conversion);
KORCAMAPI int32_t korcam_convert_rgb48(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width,
                                       int32_t height, int32_t source_16bit, const KORCAM_CONVERSION* conversion);
KORCAMAPI int32_t korcam_convert_grey8(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width,
                                       int32_t height, int32_t source_16bit, const KORCAM_CONVERSION* conversion);
KORCAMAPI int32_t korcam_convert_grey16(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width,
                                        int32_t height, int32_t source_16bit, const KORCAM_CONVERSION* conversion);
/* Removes the column offsets that fast readout adds on models that have them (frame info flag
 * KORCAM_INFO_COLUMN_OFFSETS), in place; any other frame is left as it is. */
KORCAMAPI int32_t korcam_process_raw_frame(KORCAM_HANDLE camera, void* raw, const KORCAM_FRAME_INFO* info);

/* Reads n bytes of the camera's register block from bank and address into buffer. The simulated
 * cameras hold the second FPGA's version (major, minor) at bank 4, address 71; other reads fail with
 * KORCAM_ERR_NOT_SUPPORTED. */
KORCAMAPI int32_t korcam_read_register(KORCAM_HANDLE camera, int32_t bank, int32_t address, int32_t n, void* buffer);

/* ---- movies ----
 *
 * ".kvi" is the SDK's raw movie: the stream's frames as delivered (raw samples, bottom row first), after
 * a 64-byte header, all numbers little-endian:
 *   0 "KVI1"   4 version (1)   8 header bytes (64)   12 width   16 height   20 pixel format (0 8-bit,
 *   1 16-bit samples)   24 flags (1 Bayer mosaic, 2 16-bit samples low byte first)   28 frame rate
 *   (float, frames per second)   32 frame count   36 frame bytes (width x height x 1 or 2)
 *   40 camera model id   44 serial number   48 .. 63 zero.
 * A recording is written to "<path>.part" beside path and renamed over path when it stops, so a file
 * that stood at path is replaced only by a finished recording. The count is rewritten after every
 * frame and the rate (measured from the delivery times) when the recording stops, so a recording cut
 * short (the process ended) still opens, under the ".part" name, with the frames it holds. A reader
 * refuses a file whose header disagrees with itself or with the file's length. Paths are UTF-8. */

enum { KORCAM_MOVIE_STOP = 0, KORCAM_MOVIE_RECORD = 1, KORCAM_MOVIE_RECORD_WINDOW = 2 };
/* Conversion kinds and movie kinds (korcam_movie_info). */
enum {
  KORCAM_MOVIE_RAW = 0,    /* ".kvi" */
  KORCAM_MOVIE_AVI24 = 1,  /* AVI, uncompressed 24-bit BGR */
  KORCAM_MOVIE_AVI32 = 2,  /* AVI, uncompressed 32-bit BGRA */
  KORCAM_MOVIE_XVID = 3,   /* AVI, MPEG-4 Part 2 tagged XVID */
  KORCAM_MOVIE_OTHER = 4   /* any other AVI the decoder reads */
};

/* mode KORCAM_MOVIE_RECORD: starts the stream without display and records every stream frame into a
 * ".kvi" file at path (created, or replaced when the recording stops); KORCAM_MOVIE_RECORD_WINDOW: the
 * same with the stream displaying into window; KORCAM_MOVIE_STOP (path and window unused): ends the recording and stops the
 * stream. Frames whose size differs from the format at the start are left out. Start fails with
 * KORCAM_ERR_BUSY while this camera records, KORCAM_ERR_INVALID_ARGUMENT for an empty path, KORCAM_ERR_FILE
 * when the file cannot be created (nothing is left behind, path untouched); stop fails with
 * KORCAM_ERR_NOT_RECORDING, or KORCAM_ERR_FILE when a write failed (path then holds the frames written
 * before, or stays as it was when none was written). */
KORCAMAPI int32_t korcam_record_movie(KORCAM_HANDLE camera, int32_t mode, const char* path, KORCAM_WINDOW window);
/* Converts the ".kvi" movie source into an AVI file destination of kind KORCAM_MOVIE_AVI24, _AVI32 or
 * _XVID, at the movie's rate. Frames are demosaiced with high quality and toned by camera's conversion
 * settings (as korcam_convert_rgb24); camera may be 0, then untoned. The file is written under a
 * temporary name and renamed, so a failure leaves any earlier destination in place. Fails with
 * KORCAM_ERR_BAD_MOVIE for an unreadable source, KORCAM_ERR_NOT_SUPPORTED for a missing encoder (or an
 * odd size for XVid), KORCAM_ERR_FILE when writing fails. */
KORCAMAPI int32_t korcam_convert_movie(KORCAM_HANDLE camera, const char* destination, const char* source,
                                       int32_t kind);
/* 1 when conversions of kind can be written here (XVid: the MPEG-4 Part 2 encoder is present), else 0. */
KORCAMAPI int32_t korcam_movie_codec_present(int32_t kind);

/* A movie open for playback: a ".kvi" file or an AVI file. Positions are frame indexes 0 .. count - 1;
 * time positions are frame x 1 000 000 / rate microseconds, split into minutes, seconds, milliseconds and
 * microseconds. While playing, the position advances with the clock at the movie's rate and rests on
 * the last frame. Calls with a handle that is not open fail with KORCAM_ERR_INVALID_HANDLE. */
typedef struct korcam_movie* KORCAM_MOVIE;
/* 0 on failure (KORCAM_ERR_BAD_MOVIE; no frames counts as damaged). */
KORCAMAPI KORCAM_MOVIE korcam_movie_open(const char* path);
/* Closing 0 does nothing. */
KORCAMAPI void korcam_movie_close(KORCAM_MOVIE movie);
/* command 1: play (window is kept for the caller, korcam_movie_read_frame paints); 2: pause. */
KORCAMAPI int32_t korcam_movie_control(KORCAM_MOVIE movie, int32_t command, KORCAM_WINDOW window);
KORCAMAPI int32_t korcam_movie_duration(KORCAM_MOVIE movie, int64_t* minutes, int64_t* seconds, int64_t* milliseconds,
                                        int64_t* microseconds);
KORCAMAPI int32_t korcam_movie_frame_rate(KORCAM_MOVIE movie, float* fps);
KORCAMAPI int32_t korcam_movie_frame_count(KORCAM_MOVIE movie, int64_t* count);
/* kind KORCAM_MOVIE_*; bits per pixel of the stored frames (".kvi": 8 or 16). */
KORCAMAPI int32_t korcam_movie_info(KORCAM_MOVIE movie, int32_t* width, int32_t* height, int32_t* kind,
                                    int32_t* bits_per_pixel);
KORCAMAPI int32_t korcam_movie_frame_position(KORCAM_MOVIE movie, int64_t* frame);
KORCAMAPI int32_t korcam_movie_time_position(KORCAM_MOVIE movie, int64_t* minutes, int64_t* seconds,
                                             int64_t* milliseconds, int64_t* microseconds);
/* Positions outside the movie are clamped to its first or last frame. */
KORCAMAPI int32_t korcam_movie_seek_frame(KORCAM_MOVIE movie, int64_t frame);
KORCAMAPI int32_t korcam_movie_seek_time(KORCAM_MOVIE movie, int64_t minutes, int64_t seconds, int64_t milliseconds,
                                         int64_t microseconds);
/* The frame at the current position as width x height 24-bit BGR pixels, bottom row first, into the
 * caller's bgr24 (".kvi" frames demosaiced fast, untoned). */
KORCAMAPI int32_t korcam_movie_read_frame(KORCAM_MOVIE movie, void* bgr24);

/* Last error of the calling thread (KORCAM_ERR_*). */
KORCAMAPI int32_t korcam_last_error(void);

#ifdef __cplusplus
}
#endif

/* Record layout, fixed by the SDK's binary interface. */
#ifdef __cplusplus
#include <cstddef>
#define KORCAM_CHECK(cond, msg) static_assert(cond, msg)
#else
#include <stddef.h>
#define KORCAM_CHECK(cond, msg) _Static_assert(cond, msg)
#endif
KORCAM_CHECK(sizeof(KORCAM_FRAME_FORMAT) == 28, "KORCAM_FRAME_FORMAT is 28 bytes");
KORCAM_CHECK(offsetof(KORCAM_FRAME_FORMAT, pixel_format) == 16, "pixel format at 16");
KORCAM_CHECK(offsetof(KORCAM_FRAME_FORMAT, subsample_x) == 20, "sub-sampling x at 20");
KORCAM_CHECK(offsetof(KORCAM_FRAME_FORMAT, flags_y) == 26, "flags y at 26");
KORCAM_CHECK(sizeof(KORCAM_SNAPSHOT) == 92, "KORCAM_SNAPSHOT is 92 bytes");
KORCAM_CHECK(offsetof(KORCAM_SNAPSHOT, gain_green2) == 20, "green 2 gain at 20");
KORCAM_CHECK(offsetof(KORCAM_SNAPSHOT, timeout_ms) == 36, "time-out at 36");
KORCAM_CHECK(offsetof(KORCAM_SNAPSHOT, format) == 40, "frame format at 40");
KORCAM_CHECK(offsetof(KORCAM_SNAPSHOT, flags) == 68, "flag word at 68");
KORCAM_CHECK(offsetof(KORCAM_SNAPSHOT, delay_ms) == 72, "delay at 72");
KORCAM_CHECK(offsetof(KORCAM_SNAPSHOT, fast_frame) == 76, "fast-frame flag at 76");
KORCAM_CHECK(sizeof(KORCAM_CONVERSION) == 8, "KORCAM_CONVERSION is 8 bytes");
KORCAM_CHECK(sizeof(KORCAM_CONVERSION_SETUP) == 44, "KORCAM_CONVERSION_SETUP is 44 bytes");
KORCAM_CHECK(offsetof(KORCAM_CONVERSION_SETUP, hue) == 20, "hue at 20");
KORCAM_CHECK(offsetof(KORCAM_CONVERSION_SETUP, reserved) == 28, "zero word at 28");
KORCAM_CHECK(offsetof(KORCAM_CONVERSION_SETUP, level_gain) == 32, "property 71 at 32");
KORCAM_CHECK(offsetof(KORCAM_CONVERSION_SETUP, sharpness) == 40, "property 70 at 40");
KORCAM_CHECK(sizeof(KORCAM_FRAME_INFO) == 52, "KORCAM_FRAME_INFO is 52 bytes");
KORCAM_CHECK(offsetof(KORCAM_FRAME_INFO, subsample_x) == 24, "sub-sampling x at 24");
KORCAM_CHECK(offsetof(KORCAM_FRAME_INFO, flags) == 32, "info flags at 32");
KORCAM_CHECK(offsetof(KORCAM_FRAME_INFO, model_id) == 48, "model id at 48");
KORCAM_CHECK(sizeof(KORCAM_VERSION) == 24, "version record is 24 bytes");
KORCAM_CHECK(offsetof(KORCAM_VERSION, serial) == 16, "serial number at 16");
KORCAM_CHECK(offsetof(KORCAM_VERSION, model_id) == 20, "model id at 20");
#undef KORCAM_CHECK
