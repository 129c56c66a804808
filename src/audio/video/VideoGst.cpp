// The GStreamer back end: a playbin whose video ends in an appsink taking YUY2 frames and
// whose audio goes to the desktop's sink (a silent one where none opens). Bus messages are
// turned into the player's pipeline events on the main thread; frames arrive on the
// streaming thread.
#include "audio/video/Video.h"

#if KF_HAVE_GSTREAMER

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <string>

namespace {

// Read when Open builds a pipeline, so a change leaves a running video alone.
std::string g_audioSink;

// Open waits on the main thread, so this bounds how long a stalled source can block the program.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
constexpr int32_t kCapsStart = 1, kCapsPause = 4;

// Started once, never shut down (plugins stay loaded for later videos).
bool GstReady() {
  // The static runs initialisation once and keeps its result; a failure is not retried.
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  return ok;
}

// Runs on the streaming thread. The pulled sample is owned here and must be released. Unusable
// frames still return GST_FLOW_OK, since an error would stop the whole stream.
GstFlowReturn OnNewSample(GstAppSink* appsink, gpointer) {
  GstSample* sample = gst_app_sink_pull_sample(appsink);
  if (!sample) return GST_FLOW_OK;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstCaps* caps = gst_sample_get_caps(sample);
  GstMapInfo map;
  if (buffer && caps && gst_video_info_from_caps(&info, caps) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    try {
      // Size and stride come from each sample's own caps, so a change in mid-stream reaches the
      // player. The bytes are read in place, so the buffer stays mapped until the call returns.
      Video_OnSample(map.data, map.size, static_cast<uint32_t>(GST_VIDEO_INFO_WIDTH(&info)),
                     static_cast<uint32_t>(GST_VIDEO_INFO_HEIGHT(&info)),
                     static_cast<uint32_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)));
    } catch (...) {
      // Nothing may unwind through the streaming thread; the frame is dropped.
    }
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

GstElement* MakeAudioSink() {
  GstElement* sink = gst_element_factory_make(g_audioSink.empty() ? "autoaudiosink" : g_audioSink.c_str(), nullptr);
  if (!sink) sink = gst_element_factory_make("fakesink", nullptr);
  // A fakesink does not follow the clock by default and would swallow audio as fast as it is
  // decoded. The property is looked up first because a sink chosen by name may lack it.
  if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync")) g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

// Bus messages say what the pipeline did, not what was asked of it. The pending flags remember the
// last request, so that a matching message yields one player event and unrelated state changes
// yield none.
class GstVideoBackend final : public VideoBackend {
 public:
  ~GstVideoBackend() override { Release(); }

  int32_t Open(const char* path, VideoOpenInfo* info) override {
    Release();
    if (!GstReady()) return kVideoFail;
    // A valid URI is used as it is; anything else is treated as a file name and converted.
    gchar* uri = gst_uri_is_valid(path) ? g_strdup(path) : gst_filename_to_uri(path, nullptr);
    if (!uri) return kVideoFail;
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    GstElement* video = gst_element_factory_make("appsink", nullptr);
    GstElement* audio = MakeAudioSink();
    if (!m_pipeline || !video || !audio) {
      // New elements carry a floating reference, so it is sunk before being dropped. Release takes
      // care of the pipeline.
      for (GstElement* e : {video, audio})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      g_free(uri);
      Release();
      return kVideoFail;
    }
    // These caps make playbin convert whatever it decodes into YUY2, the one layout
    // Video_ConvertYUY2 reads.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", nullptr);
    g_object_set(video, "caps", caps, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, nullptr, nullptr);
    // playbin takes over both sinks, so they are not released separately from here on.
    g_object_set(m_pipeline, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
    g_free(uri);
    m_bus = gst_element_get_bus(m_pipeline);

    // Prerolled before returning, so that a file that cannot be played fails here.
    GstState state = GST_STATE_NULL;
    // Pausing normally completes asynchronously, hence the wait. Live sources report no preroll
    // instead of success and so fail here. DrainForError comes last and also clears the preroll's
    // messages, which Pump would otherwise see.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(m_pipeline, &state, nullptr, kOpenTimeout) != GST_STATE_CHANGE_SUCCESS ||
        state != GST_STATE_PAUSED || DrainForError()) {
      Release();
      return kVideoFail;
    }
    // Nanoseconds to 100-ns units: 5 s is 5000000000 ns and becomes 50000000. An unknown length
    // stays 0.
    gint64 ns = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns > 0)
      info->duration = static_cast<uint64_t>(ns / 100);
    if (GstPad* pad = gst_element_get_static_pad(video, "sink")) {
      // The pad has caps only after preroll has negotiated a format. Without a video stream there
      // are none, and the zero size makes OpenFile keep the dimensions it has.
      if (GstCaps* current = gst_pad_get_current_caps(pad)) {
        GstVideoInfo vi;
        if (gst_video_info_from_caps(&vi, current)) {
          info->width = static_cast<uint32_t>(GST_VIDEO_INFO_WIDTH(&vi));
          info->height = static_cast<uint32_t>(GST_VIDEO_INFO_HEIGHT(&vi));
          info->stride = static_cast<uint32_t>(GST_VIDEO_INFO_PLANE_STRIDE(&vi, 0));
        }
        gst_caps_unref(current);
      }
      gst_object_unref(pad);
    }
    info->capabilities = kCapsStart | kCapsPause;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(m_pipeline, query)) gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    if (seekable) info->capabilities |= kVideoCapabilitySeek;
    gint audioStreams = 0;
    g_object_get(m_pipeline, "n-audio", &audioStreams, nullptr);
    // The stream count is known only after preroll. Without audio, SetVolume and GetVolume return
    // false.
    m_hasAudio = audioStreams > 0;
    return 0;
  }

  // The flags are set before the state change, so its message finds them ready; a later Pause
  // cancels a start still pending. The seek flushes queued data and aims for the exact position
  // rather than a nearby keyframe.
  int32_t Start(const int64_t* position) override {
    if (!m_pipeline) return kVideoFail;
    m_startPending = true;
    m_pausePending = false;
    if (position &&
        !gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 static_cast<gint64>(*position) * 100)) {
      return kVideoFail;
    }
    return gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? kVideoFail : 0;
  }

  int32_t Pause() override {
    if (!m_pipeline) return kVideoFail;
    m_startPending = false;
    m_pausePending = true;
    return gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? kVideoFail : 0;
  }

  // Going to NULL flushes the bus, so no message would announce the close; the flag makes the next
  // Pump report it. The pipeline object stays until Release, so HasPipeline remains true
  // meanwhile.
  void Close() override {
    if (!m_pipeline) return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_startPending = m_pausePending = false;
    m_closePending = true;
  }

  // May be called repeatedly or with nothing open. GStreamer requires the NULL state before the
  // last reference goes, and reaching it waits for the streaming thread, so the caller must not
  // hold the video mutex.
  void Release() override {
    m_startPending = m_pausePending = m_closePending = false;
    m_hasAudio = false;
    if (m_pipeline) {
      gst_element_set_state(m_pipeline, GST_STATE_NULL);
      gst_object_unref(m_pipeline);
      m_pipeline = nullptr;
    }
    if (m_bus) {
      gst_object_unref(m_bus);
      m_bus = nullptr;
    }
  }

  bool HasPipeline() const override { return m_pipeline != nullptr; }

  bool Position(int64_t* time) override {
    gint64 ns = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) || ns < 0) return false;
    *time = ns / 100;
    return true;
  }

  bool SetVolume(float volume) override {
    if (!m_pipeline || !m_hasAudio) return false;
    // Negative volumes become 0; there is no upper limit here.
    g_object_set(m_pipeline, "volume", static_cast<gdouble>(volume < 0.0f ? 0.0f : volume), nullptr);
    return true;
  }

  bool GetVolume(float* volume) override {
    if (!m_pipeline || !m_hasAudio) return false;
    gdouble v = 1.0;
    g_object_get(m_pipeline, "volume", &v, nullptr);
    *volume = static_cast<float>(v);
    return true;
  }

  void Pump() override {
    // m_bus is tested on every round, so the loop ends should handling a message release the
    // pipeline.
    while (m_bus) {
      GstMessage* msg = gst_bus_pop(m_bus);
      if (!msg) break;
      Deliver(msg);
      gst_message_unref(msg);
    }
    // Reported after the queued messages, so that eVideo_Closed is the state Video_Update finds
    // next.
    if (m_closePending) {
      m_closePending = false;
      Video_OnEvent(eVideoEvent_Closed, 0, 0);
    }
  }

 private:
  // True when an error waits on the bus; the other messages of the preroll are dropped.
  bool DrainForError() {
    bool failed = false;
    while (GstMessage* msg = gst_bus_pop(m_bus)) {
      if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) failed = true;
      gst_message_unref(msg);
    }
    return failed;
  }

  // Elements inside the playbin post their own state changes on the same bus; only the pipeline's
  // count.
  bool FromPipeline(GstMessage* msg) const { return GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline); }

  void Started() {
    m_startPending = false;
    Video_OnEvent(eVideoEvent_Started, 0, 0);
  }

  void Deliver(GstMessage* msg) {
    switch (GST_MESSAGE_TYPE(msg)) {
      case GST_MESSAGE_ERROR: Video_OnEvent(eVideoEvent_Error, kVideoFail, 0); break;
      case GST_MESSAGE_EOS: Video_OnEvent(eVideoEvent_EndOfPresentation, 0, 0); break;
      case GST_MESSAGE_STATE_CHANGED: {
        if (!m_pipeline || !FromPipeline(msg)) break;
        GstState before, now, pending;
        gst_message_parse_state_changed(msg, &before, &now, &pending);
        if (now == GST_STATE_PLAYING && m_startPending) {
          // On its way to PLAYING the pipeline also passes through PAUSED, with PLAYING still
          // pending. Only a PAUSED with nothing pending is the pause that was asked for.
          Started();
        } else if (now == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING && m_pausePending) {
          m_pausePending = false;
          Video_OnEvent(eVideoEvent_Paused, 0, 0);
        }
        break;
      }
      case GST_MESSAGE_ASYNC_DONE: {
        // A seek while playing ends here without a state change.
        if (!m_pipeline || !FromPipeline(msg) || !m_startPending) break;
        GstState now = GST_STATE_NULL;
        // A timeout of 0 returns the current state without waiting. If PLAYING is not reached yet,
        // the flag stays set and the later state change reports the start.
        gst_element_get_state(m_pipeline, &now, nullptr, 0);
        if (now == GST_STATE_PLAYING) Started();
        break;
      }
      default: break;
    }
  }

  GstElement* m_pipeline = nullptr;
  GstBus* m_bus = nullptr;
  bool m_hasAudio = false;
  bool m_startPending = false;
  bool m_pausePending = false;
  bool m_closePending = false;
};

}  // namespace

// Does not test whether GStreamer initialised; that failure shows up in Open.
std::unique_ptr<VideoBackend> VideoBackend_CreateGst() { return std::make_unique<GstVideoBackend>(); }
bool VideoBackend_HaveGst() { return GstReady(); }
void VideoGst_SetAudioSink(const char* elementName) { g_audioSink = elementName ? elementName : ""; }

#else

// Null makes Video_Open fall back to the null back end.
std::unique_ptr<VideoBackend> VideoBackend_CreateGst() { return nullptr; }
bool VideoBackend_HaveGst() { return false; }
void VideoGst_SetAudioSink(const char*) {}

#endif
