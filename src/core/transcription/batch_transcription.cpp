#include "core/transcription/batch_transcription.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace pelmora::core::transcription {
namespace {

// One video's outcome; an escaping exception counts as its failure.
VideoTranscriptItem run_one(const media::VideoInfo& video, const VideoRun& run, ExtractionTurn& turn,
                            const VideoProgressReport& report) {
  Result<VideoTranscriptResult> outcome = err(std::string());
  try {
    outcome = run(video, turn);
  } catch (const std::exception& e) {
    outcome = err(std::string(e.what()));
  } catch (...) {
    outcome = err(std::string("unknown failure"));
  }
  // An export shows the item's duration as the video's length, not the recognition's time.
  if (outcome)
    return {video.id, video.name, std::move(outcome->text), std::nullopt,
            video.duration_ms != 0 ? video.duration_ms : outcome->audio_ms};
  report({video.id, stage::kFailed, 0.0f, outcome.error()});
  return {video.id, video.name, std::nullopt, outcome.error(), 0};
}

// The batch's shared state: how many run, whose turn it is, who has finished.
class Runs {
 public:
  Runs(std::uint64_t limit, BatchTranscriptResult& result) : limit_(limit), result_(result) {}

  // Waits for a free place and the extraction turn, then takes both. Answers the
  // runs that finished meanwhile (their threads are ending).
  std::vector<std::size_t> take_place() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_ < limit_ && !turn_taken_; });
    ++running_;
    turn_taken_ = true;
    return std::exchange(finished_, {});
  }
  // The place and the turn back, for a run that never started.
  void give_back() {
    hand_on_turn();
    std::lock_guard lock(mutex_);
    --running_;
  }
  void hand_on_turn() {
    {
      std::lock_guard lock(mutex_);
      turn_taken_ = false;
    }
    changed_.notify_all();
  }
  void finish(std::size_t index, VideoTranscriptItem item) {
    {
      std::lock_guard lock(mutex_);
      (item.transcript ? result_.completed : result_.failed) += 1;
      result_.results.push_back(std::move(item));
      finished_.push_back(index);
      --running_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint64_t limit_;
  std::uint64_t running_ = 0;
  bool turn_taken_ = false;
  std::vector<std::size_t> finished_;
  BatchTranscriptResult& result_;
};

}  // namespace

Result<BatchTranscriptResult> transcribe_batch(const std::vector<media::VideoInfo>& videos,
                                               std::uint64_t max_concurrent, const VideoRun& run,
                                               const VideoProgressReport& report, const CancelFlag& cancel) {
  if (max_concurrent == 0) return err(kNoConcurrencyText);
  BatchTranscriptResult result;
  result.total = videos.size();
  Runs runs(max_concurrent, result);
  std::vector<std::jthread> threads(videos.size());
  for (std::size_t i = 0; i < videos.size(); ++i) {
    for (std::size_t done : runs.take_place()) threads[done] = {};  // joins
    if (cancel.cancelled()) {
      runs.give_back();
      break;
    }
    auto body = [&runs, &run, &report, &video = videos[i], i] {
      ExtractionTurn turn([&runs] { runs.hand_on_turn(); });
      VideoTranscriptItem item = run_one(video, run, turn, report);
      turn.hand_on();
      runs.finish(i, std::move(item));
    };
    try {
      threads[i] = std::jthread(body);
    } catch (const std::system_error&) {
      body();  // no thread to be had: this one runs it
    }
  }
  threads.clear();  // joins the rest
  return result;
}

}  // namespace pelmora::core::transcription
