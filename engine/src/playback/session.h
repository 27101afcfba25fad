// One playback of one item: the opened file, the engine's threads that read,
// decode and present it, its clock and its outputs. Made by play, which it never
// keeps waiting: the constructor only starts threads. Ended by Stop (or by the end
// of the media, by the viewer closing the window, or by a failure on one of its
// threads), which only tells the threads to end; Join waits for them, on a thread
// that may wait (the instance's reaper). What it tells about the media stays
// readable afterwards.
//
// Threads: the reader feeds one packet queue per stream; a decoder per stream turns
// packets into frames (video) or samples (audio); the audio output plays the samples
// and anchors the clock; the presenter shows each frame when the clock reaches it
// and notices the end; the starter chooses the outputs and starts the clock.
// Outputs that may hang (a window on a display server, a sound device behind a
// sound server) are opened where a hang keeps only that thread: the audio device on
// an opener of its own, the window on the presenter's thread (SDL wants the window
// made on the thread that drives it). The starter waits for each a bounded time
// (kOutputOpenBound) and otherwise plays on with the null output, abandoning the
// opener (output_handover.h), and says why in an event. The window's opener is not
// abandoned then: it goes on waiting for its display server and SDL, and a window
// that opens late takes the presenting over from the null presenter between two
// pictures, with the presenter's view of the screen handed over with it (the
// playback's time and pictures go on as they were). So the device's opener: a
// device that opens late takes the buffer over from the null output between two of
// its periods, and plays on from the first sample the null output did not take
// (TakeLateDevice). Every thread body runs contained (engine_thread.h).
//
// No stall: a stream that yields nothing to play for long (undecodable, or audio
// that cannot be converted) leaves the playback, which goes on with the other
// stream, or on the time base alone; the host hears why.
//
// Seeking: Seek sets the clock at the target and flushes the packet queues, the
// decoded frames and the sound under a new serial, and returns; no thread is torn
// down. The reader seeks the file to the keyframe at or before the target and reads
// on under that serial; each decoder, at its first packet of it, flushes its codec
// and decodes from there, passing on nothing before the target (the first audio
// frame is cut at it). The presenter shows the first picture at once, paused or
// not; the sound is held back until that picture is there, and the clock starts
// when the sound is heard (without sound, with that picture), as at the start.
// The serial is the clock's epoch (clock.h): what the audio output tells it of a
// block taken before the seek moves nothing after it. The media's origin, which a
// seek's target counts from, is moved only by the start's first picture before any
// seek.
//
// Events: every one is posted with mutex_ held, and none after the playback's last
// (END or STOPPED, posted once): a thread that fails or gives up just after a stop
// tells nothing more.
//
// The start: the audio output starts playing once the first picture is decoded and
// some sound is buffered (or kStartBound of real time has passed), and it starts the clock when
// that sound is really heard; the first picture is shown then. Without sound the
// starter starts the clock itself. Where the first picture comes from a one-shot
// decoder of its own (first_picture.h), it is shown as soon as it is decoded, and
// "decoded" waits for the stream's decoder's next picture, so that the clock does
// not run ahead of the frames that follow it.
//
// Locks, and which may be taken inside which (never the other way round):
//   Session::output_mutex_  >  SDL's audio device lock  >  Session::mutex_  >
//   the Clock's, the packet and frame queues', the audio buffer's, the
//   FullscreenPort's, the window handover's, the event queue's and the null audio
//   output's own locks.
// SDL runs its audio callback holding the device's lock, and the callback takes
// Session::mutex_ (Wake, OnAudioDrained, Fail): so Session::mutex_ is never held
// while a device is started, closed or locked. Nor is it held while a thread blocks
// on a queue or joins a thread, or around a video output's calls (Present, Service);
// of the outputs' calls only AudioOutput::SetPaused, which takes no lock but its
// own, is made under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "api/events.h"
#include "api/options.h"
#include "api/playlist.h"
#include "audio/audio_buffer.h"
#include "audio/audio_gain.h"
#include "audio/audio_output.h"
#include "media/media_file.h"
#include "output/output_handover.h"
#include "playback/bounded_queue.h"
#include "playback/clock.h"
#include "playback/frame_schedule.h"
#include "playback/packet_queues.h"
#include "playback/seek_landing.h"
#include "video/picture_shape.h"
#include "video/video_output.h"

namespace reel {

// What the video decoding thread takes of its stream's header, read before the
// reader starts: a demuxer may rewrite its stream's header while it reads.
struct VideoStreamFacts {
  AVRational frame_rate{0, 1};       // av_guess_frame_rate's; 0 when unknown
  std::int64_t container_bit_rate = 0;
};
VideoStreamFacts VideoFactsOf(MediaFile& media);

class Session {
 public:
  // Starts playing the item's opened file and returns at once. events may be null.
  Session(const PlaylistItem& item, MediaFile media, const EngineOptions& engine,
          std::shared_ptr<const AudioControls> controls, std::shared_ptr<EventQueue> events = nullptr);
  ~Session();  // Stop, then Join
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void TogglePause();
  // Seeks to time_ms from the media's start (beyond the length: to the length,
  // where the media ends; beyond the data, the media ends where the data does) and
  // returns at once; REEL_EVENT_SEEK_DONE follows.
  // Throws EngineError: REEL_ERROR_ARGUMENT for a negative time,
  // REEL_ERROR_NOT_PLAYING once stopped or ended, REEL_ERROR_NOT_SEEKABLE for a
  // source that cannot seek (read as a stream).
  void Seek(std::int64_t time_ms);
  // position: 0 to 1 of the length (REEL_ERROR_NOT_SEEKABLE when it is not known).
  void SeekToPosition(double position);
  // Tells every thread to end; returns at once.
  void Stop();
  // Waits for the threads that Stop (or the end) let go. An output opener given up
  // on is waited for a moment (kAbandonedOpenerGrace); one still held by a hung
  // output library then is left to end by itself.
  void Join();
  bool IsPlaying() const;
  // Once after one of the session's threads failed: what to report ("playback of
  // 'x.avi' failed: out of memory"); nullopt otherwise, and on every later call.
  std::optional<std::string> TakeFailure();

  const std::string& file_name() const { return file_name_; }
  const MediaInfo& info() const { return info_; }
  // The display size of the picture shown last; the header's before the first.
  PictureSize picture_size() const {
    const std::uint64_t shown = shown_size_.load();
    if (shown == 0) return PictureSize{info_.display_width, info_.display_height};
    return Unpacked(shown);
  }
  // The header's length, or further once the timestamps jumped (files joined end to
  // end) and the media is seen to last longer.
  std::int64_t LengthMs() const;
  std::int64_t TimeMs() const;
  double Position() const;

  // Video only (callers check info().has_video).
  void SetFullscreen(bool on) { port_->Set(on); }
  void ToggleFullscreen() { port_->Toggle(); }
  bool Fullscreen() const { return port_->Get(); }

  // What the video output has shown and skipped so far.
  std::uint64_t frames_presented() const { return frames_presented_.load(); }
  std::uint64_t frames_dropped() const { return frames_dropped_.load(); }
  // Of the presented ones, those shown more than their own duration after their time.
  std::uint64_t frames_late() const { return frames_late_.load(); }
  // Whether the video goes to a window (known once the first picture is out, or
  // later for a window that opened late).
  bool window_shown() const { return window_shown_.load(); }
  // Whether playback has begun for the viewer: first picture and first sound out.
  bool Began() const;
  // Whether the first picture (after a seek: the target's) is out, or none will come.
  bool PictureOut() const;
  // Whether the playback waits for its time base alone: the clock runs (or the
  // playback is paused or over), every picture due by it has been shown or skipped
  // and the presenter holds the next (or there is none to come), and the sound
  // handed over reaches the clock (or there is none to come). A test that moves a
  // virtual time base moves it on once this holds, so that nothing it checks depends
  // on how fast the machine decodes.
  bool WaitsForTimeAlone() const;
  // Whether a decoded picture waits for the presenter to take it.
  bool PictureQueued() const { return !frames_.Empty(); }

 private:
  struct TimedFrame {
    FramePtr frame;
    double media_time;
    double duration;
    std::uint64_t serial;  // of the seek it was decoded after
  };
  // The presenter's view between two frames.
  struct Screen {
    // Taken from the queue, not yet shown: it keeps its place there until it goes.
    std::optional<BoundedQueue<TimedFrame>::Held> next;
    double shown_until;                    // the end of the last frame shown or skipped
    std::optional<double> last_presented;  // the media time at which the picture last changed
    std::uint64_t serial = 0;              // of the seek these fields are of
    bool seek_shown = true;                // the seek's first picture is out (or none will come)
    // Kept by a presenter that may hand over to a window that opens late, which shows
    // it at once: the picture on screen.
    bool keeps_shown = false;
    FramePtr shown = nullptr;
  };

  // What the audio decoder buffers before the device starts, so that its first
  // blocks are whole.
  static constexpr double kAudioStartSeconds = 0.1;

  // The video decoder's first picture, decoded after that serial's seek, is due at
  // media_time: before the clock starts, the media starts there if that is earlier
  // (pictures dated back before zero). Only before any seek.
  void StartMediaAt(double media_time, std::uint64_t serial);
  template <class Body>
  std::thread StartContained(const char* name, Body body);
  // The starter's thread: outputs, then the clock.
  void Start(const EngineOptions& engine);
  void ChooseAudioOutput(const EngineOptions& engine);
  // The device's opener, on a thread of its own.
  void OpenDevice(const std::shared_ptr<Handover<AudioOutput>>& handover, const DeviceOpener& opener,
                  const DeviceRequest& request);
  // A device that opened after the playback stopped waiting for it: takes the sound
  // over from the null output at the end of the null output's period, and goes on
  // from the first sample the null output did not take. Refused (it closes here), it
  // is of another format than the sound is converted to, or the playback is over.
  void TakeLateDevice(std::unique_ptr<AudioOutput> device);
  // What the audio output plays from and tells.
  AudioSource SourceForOutput();
  void AwaitVideoOutput(const EngineOptions& engine);
  void StartClockWhenReady();
  void MarkReady(bool Session::*what, std::uint64_t serial);
  // With mutex_ held: the picture and the sound at a seek's target are ready.
  void CueLocked();
  // With mutex_ held: posts REEL_EVENT_SEEK_DONE once the seek's picture and sound are out.
  void SeekOutLocked();
  void PostSeekDoneLocked(std::int64_t target_ms) const;
  void PostSeekDoneLocked();  // the pending seek's, which is then done
  void PostSeeksDoneBeforePlayingLocked();
  // The target (media time) of the seek of that serial; none for the start.
  std::optional<double> SeekTarget(std::uint64_t serial) const;
  // What the reader has met so far, which tells how the file can be sought.
  struct ReadSoFar {
    // The lowest place in the file a packet came from, where reading it again from its
    // start begins: not always the first packet's (MPEG-TS hands a short sound packet
    // out before the picture stored ahead of it).
    std::optional<std::int64_t> lowest_position;
    bool video_keyframe = false;  // whether the video's keyframes are marked
  };
  // Seeks the file for the seek of 'serial'; returns what it read to learn where it
  // landed, to be played first.
  std::deque<PacketPtr> SeekFile(double target, const ReadSoFar& read_so_far, std::uint64_t serial);
  SeekLanding::Verdict ReadLanding(SeekLanding landing, std::deque<PacketPtr>& landed);
  void ReadPackets();
  void DecodeVideo(CodecContextPtr decoder, VideoStreamFacts facts);
  void DecodeAudio(CodecContextPtr decoder);
  // A stream that gave nothing to play leaves: the other plays on. With cut_in, it
  // leaves only if it is still cut short in that serial (a seek since lifts the cut).
  void Leave(const char* stream, const std::string& reason, std::optional<std::uint64_t> cut_in = std::nullopt);
  // The reader, reading for 'serial', met a packet of a stream cut short at its
  // allowance (packet_queues.h).
  void LeaveCutShort(int slot, std::uint64_t serial);
  // The window's opener, on the thread that presents in it.
  void OpenAndPresentWindow(const WindowOpener& opener, const WindowRequest& request);
  // The presenter: waits for the start, presents, tears down. may_hand_over: the
  // null presenter hands over to a window that opens late.
  void Present(std::unique_ptr<VideoOutput> output, bool may_hand_over);
  // A window that opened late: takes the presenting over and presents in it.
  void PresentLate(std::unique_ptr<VideoOutput> window);
  // True when it handed the presenting over (the screen is in handed_screen_).
  bool PresentUntilTheEnd(VideoOutput* output, Screen& screen, bool may_hand_over);
  // After a picture was shown or skipped: keeps what a window opening late shows.
  static void KeepShown(Screen& screen, FramePtr& frame, bool shown);
  std::optional<double> ServeScreen(VideoOutput* output, Screen& screen, std::unique_lock<std::mutex>& lock,
                                    bool& handled);
  bool ServeSeek(VideoOutput* output, Screen& screen, std::unique_lock<std::mutex>& lock);
  // Shows the frame; its display size when that is not the size told last.
  std::optional<PictureSize> ShowFrame(VideoOutput* output, const TimedFrame& frame);
  // With the lock held: posts a size that ShowFrame found new.
  void TellSize(const std::optional<PictureSize>& size);
  void EndPresenting(std::unique_ptr<VideoOutput> output);
  std::optional<double> WaitsUntil(const Screen& screen) const;
  // With mutex_ held: whether the start's first picture is now out for the host.
  bool StartPictureOutLocked() const;
  void Wake();
  // With mutex_ held: what the waiters on changed_ look at has changed.
  void Changed();
  // With mutex_ held: one of the two halves of "playing" is out.
  void MarkOut(bool Session::*what);
  // With mutex_ held: the playback ended by itself (end of media, window closed).
  void EndLocked();
  // A decoder tells where the frames it decoded for 'serial' (passed on or not) end:
  // at 'until' (media time; none when it decoded none), kept in 'reach'.
  void TellReach(std::optional<double> Session::*reach, std::optional<double> until, std::uint64_t serial);
  // With mutex_ held: where the data ends, when a seek's target lies beyond it (the
  // frames decoded for the seek all end before the target); none otherwise.
  std::optional<double> DataEndBeforeTargetLocked() const;
  void OnAudioDrained(std::uint64_t serial);
  void Fail(const char* thread_name, const std::string& reason);
  void Halt();
  void Release();
  // With mutex_ held: posts the event unless the playback's last event has been
  // posted. Every event goes through here or PostLastLocked, so none comes after it.
  void PostLocked(Event event) const;
  // With mutex_ held: the playback's last event (END or STOPPED); callers post it once.
  void PostLastLocked(int type);
  // With mutex_ held: an event of that type at the playback's time now.
  void PostNowLocked(int type) const;
  void PostErrorLocked(int code, const std::string& message) const;
  // "the audio of 'x.mkv' cannot be played (reason): playing on without it"
  std::string StreamLeftText(const char* stream, const std::string& reason) const;
  void PostVideoSizeLocked(PictureSize size) const;
  // Takes mutex_.
  void PostError(int code, const std::string& message) const;
  // Keeps the size of the picture just shown for the getters; true when it differs
  // from the one they said before (the header's before the first picture).
  bool KeepShownSize(PictureSize shown);

  const std::string file_name_;
  const std::string title_;
  std::shared_ptr<const AudioControls> controls_;
  std::shared_ptr<EventQueue> events_;
  const std::shared_ptr<const TimeBase> time_;
  MediaFile media_;
  const MediaInfo info_;
  const bool seekable_;
  const PictureTap picture_tap_;
  const ThreadChoice thread_choice_;
  Clock clock_;
  TimestampJumps jumps_;  // the decoders' timelines share it
  // The media time the reported time counts from: the container's start, or the
  // first picture's time when that lies before it.
  std::atomic<double> origin_;

  // The packet queues' slots; -1 for a stream that is not played.
  int video_slot_ = -1;
  int audio_slot_ = -1;
  std::unique_ptr<PacketQueues> packets_;
  BoundedQueue<TimedFrame> frames_;  // sized by the pictures' bytes (frame_schedule.h)
  std::unique_ptr<AudioBuffer> audio_buffer_;  // made by the starter before the audio decoder starts
  std::shared_ptr<FullscreenPort> port_;
  // The window's opener (the first presenter) hands over whether it opened; a late
  // one takes the presenting over itself.
  std::shared_ptr<Handover<bool>> window_handover_;
  // The audio device's opener hands over the device; one that opens late hands it to
  // TakeLateDevice. Made with the session when it has sound.
  std::shared_ptr<Handover<AudioOutput>> device_handover_;
  std::chrono::steady_clock::time_point outputs_deadline_;

  // Held while the audio output is started or taken away, so neither happens in the
  // middle of the other; taken before mutex_, never inside it.
  std::mutex output_mutex_;
  bool audio_output_started_ = false;  // guarded by output_mutex_
  // --- Guarded by mutex_ (audio_output_ written under output_mutex_ too) ---
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;  // counts changes, so no wake-up is missed
  bool started_ = false;          // the presenter may begin presenting
  bool stop_ = false;
  bool paused_ = false;
  bool ended_ = false;
  bool video_done_ = false;
  bool audio_done_ = false;
  bool picture_ready_ = false;  // the first frame is decoded, or there is none
  bool sound_ready_ = false;    // enough samples to start with are buffered, or all there are
  bool picture_out_ = false;    // the first picture is shown, or there is none to show
  bool sound_out_ = false;      // the first sound is heard, or there is none
  bool began_ = false;          // REEL_EVENT_PLAYING posted
  bool finished_posted_ = false;  // REEL_EVENT_END or REEL_EVENT_STOPPED posted: nothing is posted after it
  bool failed_ = false;
  bool failure_reported_ = false;
  // When the presenter waits: the media time it waits for (the picture it holds, the
  // end of the last one; infinite when there is none to wait for); nullopt while it
  // is busy or waits for the decoder.
  std::optional<double> presenter_waits_until_;
  bool late_window_ = false;  // a window opened late waits for the presenting
  std::optional<Screen> handed_screen_;  // the null presenter's, as it hands over
  std::string failure_;  // why a thread failed, when failed_
  std::unique_ptr<AudioOutput> audio_output_;
  std::uint64_t serial_ = 0;       // counts the seeks; the queues carry it
  double seek_target_ = 0;         // the last seek's target, media time
  // Where the frames decoded since the last seek end, each stream's once its decoder
  // has decoded all it was given (media time; none when it decoded nothing).
  std::optional<double> video_reach_;
  std::optional<double> sound_reach_;
  std::optional<std::int64_t> seek_pending_ms_;  // a seek whose SEEK_DONE is still to come
  // Seeks replaced by another before PLAYING: done, their SEEK_DONE comes after PLAYING.
  std::vector<std::int64_t> seeks_done_before_playing_ms_;
  bool starter_done_ = false;      // the starter no longer starts the clock: seeks do
  bool cue_ = false;               // a seek waits to start the clock once it is ready
  // --- End of the fields guarded by mutex_ ---

  std::atomic<bool> stopping_{false};  // read by FFmpeg's interrupt callback
  std::atomic<bool> audio_left_{false};
  std::atomic<bool> video_left_{false};
  std::atomic<std::uint64_t> frames_presented_{0};
  std::atomic<std::uint64_t> frames_dropped_{0};
  std::atomic<std::uint64_t> frames_late_{0};
  // The shown picture's width (high half) and height; 0 until the first is shown.
  // One word, which every compiler stores without a lock.
  std::atomic<std::uint64_t> shown_size_{0};
  static std::uint64_t Packed(PictureSize size) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(size.width)) << 32 | static_cast<std::uint32_t>(size.height);
  }
  static PictureSize Unpacked(std::uint64_t size) {
    return PictureSize{static_cast<int>(size >> 32), static_cast<int>(size & 0xffffffffu)};
  }
  std::atomic<bool> window_shown_{false};

  std::thread starter_;
  std::thread presenter_;       // the window's opener, presenting in it once it opened
  std::thread null_presenter_;  // without a window: presenting to the null output
  // The audio device's opener, kept by the starter while the device may come late.
  std::thread device_opener_;
  std::thread reader_;
  std::thread video_decoder_;
  std::thread audio_decoder_;
  std::mutex join_mutex_;  // one Join at a time; taken inside no other lock
};

}  // namespace reel
