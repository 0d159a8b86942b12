#pragma once
// A speech service stand-in on loopback, the real ffmpeg, the real command table
// and one ordered record of every event, for the transcription suites.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/data_layer.hpp"
#include "commands/register_all.hpp"
#include "core/services/service_settings.hpp"
#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "support/call_command.hpp"
#include "support/media_clips.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "support/timeline.hpp"
#include "utils/json/json.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::testing {

namespace fs = std::filesystem;

// One server-sent-event line.
inline std::string sse(const std::string& json) { return "data: " + json + "\n\n"; }
inline std::string sse_success(const std::string& text, std::uint64_t duration_ms) {
  return sse(dump_json(Json{{"status", "success"}, {"text", text}, {"duration_ms", duration_ms}})) + sse("[DONE]");
}

// The audio path a recognition request names.
inline std::string requested_audio(const std::string& body) {
  return Json::parse(body).at("audio_path").get<std::string>();
}

// What the stand-ins answer for a WAV file: its length and a hash of its bytes,
// so a run that read another run's audio shows.
inline std::string wav_digest(const fs::path& wav) {
  const std::string bytes = read_file(wav);
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

class Transcription : public ::testing::Test {
 protected:
  using Answerer = std::function<std::string(const std::string& request_body)>;

  void SetUp() override {
    service.server().Post("/transcribe", [this](const httplib::Request& req, httplib::Response& res) {
      const int now = ++in_flight;
      for (int seen = most_in_flight.load(); now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
      }
      Answerer answer;
      {
        std::lock_guard lock(mutex);
        answer = answerer;
      }
      std::string body = answer(req.body);
      --in_flight;
      res.set_content(body, "text/event-stream");
    });
    service.start();
    core::services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(service.port());
    install_settings(ports);
    ipc::set_event_sink(timeline);
  }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  void answer_with(Answerer a) {
    std::lock_guard lock(mutex);
    answerer = std::move(a);
  }
  void settings_ready() { ASSERT_TRUE(app::init_data_layer().ok()); }
  void install_placeholder_model() {
    write_file(home.root() / "models" / "asr" / "sense-voice" / "tokens.txt", "placeholder");
    write_file(home.root() / "models" / "asr" / "sense-voice" / "model.onnx", "placeholder");
  }
  fs::path temp() const { return home.root() / "temp"; }
  std::vector<std::string> recognition_bodies() const {
    std::vector<std::string> out;
    for (const auto& r : service.seen_at("/transcribe")) out.push_back(r.body);
    return out;
  }

  static ipc::Answer call(const std::string& command, const Json& args) {
    return call_command(commands::command_table(), command, args);
  }

  // The expected event lines.
  static std::string task_progress(const std::string& task, float p) {
    return "event task-progress " +
           dump_json(Json{{"progress", static_cast<double>(p)}, {"status", "running"}, {"task_id", task}});
  }
  static std::string task_completed(const std::string& task, const std::string& result) {
    return "event task-completed " + dump_json(Json{{"result", result}, {"task_id", task}});
  }
  static std::string task_failed(const std::string& task, const std::string& error) {
    return "event task-failed " + dump_json(Json{{"error", error}, {"task_id", task}});
  }
  // The progress is written as the test gives it: the shortest text of the float.
  static std::string video(const std::string& id, const char* stage, const char* progress, const std::string& message) {
    return std::string("event video-process-progress {\"video_id\":") + Json(id).dump() + ",\"stage\":\"" + stage +
           "\",\"progress\":" + progress + ",\"message\":" + Json(message).dump() + "}";
  }
  // A video's last report: completed, with its transcript.
  static std::string video_completed(const std::string& id, const std::string& text) {
    return "event video-process-progress " +
           dump_json(Json{{"video_id", id}, {"stage", "completed"}, {"progress", 1.0}, {"message", "转写完成"},
                          {"text", text}});
  }

  TempHome home;
  std::shared_ptr<Timeline> timeline = std::make_shared<Timeline>();
  std::mutex mutex;
  Answerer answerer = [](const std::string&) { return sse_success("words", 1500); };
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  StandIn service;  // last: it stops before what its handler uses goes
};

}  // namespace pelmora::testing
