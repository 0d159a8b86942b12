// The speech service with the real sherpa-onnx library and the tiny test model
// (tests/models/make_sense_voice_model.py), started on a port of its own per test.
#include "support/speech_service.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "core/services/service_secret.hpp"
#include "support/coded_speech.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/media_clips.hpp"
#include "support/raw_connection.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SpeechService;
using testing::TempHome;

// The stream's last message before "[DONE]".
const SortedJson& final_message(const std::vector<SortedJson>& events) {
  static const SortedJson none;
  if (events.size() < 2 || events.back() != "[DONE]") return none;
  return events[events.size() - 2];
}

std::string text_of(const std::vector<SortedJson>& events) {
  const auto& last = final_message(events);
  return last.value("status", "") == "success" ? last.value("text", "<no text>") : "<" + last.dump() + ">";
}

std::string error_of(const std::vector<SortedJson>& events) {
  const auto& last = final_message(events);
  return last.value("status", "") == "error" ? last.value("error", "<no error>") : "<" + last.dump() + ">";
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

std::vector<double> progress_of(const std::vector<SortedJson>& events) {
  std::vector<double> shares;
  for (const auto& e : events)
    if (e.is_object() && e.value("status", "") == "recognising") shares.push_back(e.at("progress").get<double>());
  return shares;
}

class Speech : public ::testing::Test {
 protected:
  Speech() {
    if (!core::services::service_secret())
      throw std::runtime_error("no shared secret");  // the service reads it at its start
    testing::install_speech_test_model(models);
  }
  fs::path wav(const std::string& name, const std::vector<int>& slots) {
    fs::path path = home.dir() / (name + ".wav");
    testing::write_wav(path, testing::coded_samples(slots));
    return path;
  }
  // `sentence` over and over for at least `minutes`, as a WAV file; its text.
  std::pair<fs::path, std::string> spoken(const std::string& name, const std::string& sentence, double minutes) {
    const auto one = testing::coded_slots(sentence);
    std::vector<int> slots;
    std::string text;
    while (testing::coded_duration_ms(slots.size()) < minutes * 60'000) {
      slots.insert(slots.end(), one.begin(), one.end());
      text += sentence;
    }
    return {wav(name, slots), text};
  }

  TempHome home;
  fs::path models = home.dir() / "models" / "asr";
};

TEST_F(Speech, AWavBecomesTheModelsTextInEachLanguage) {
  SpeechService service(models);
  // One recording, spelt for the model in Chinese, heard in every language it knows.
  const fs::path greeting = wav("greeting", testing::coded_slots("你好世界"));
  struct Case {
    std::string language;
    std::string text;
    std::string heard;
  } cases[] = {
      {"auto", "你好世界", "zh"}, {"zh", "你好世界", "zh"}, {"en", "hello world good morning", "en"},
      {"ja", "こんにち", "ja"},   {"ko", "안녕하세", "ko"}, {"yue", "你好世界", "yue"},
  };
  for (const auto& c : cases) {
    auto events = service.transcribe(greeting, c.language);
    EXPECT_EQ(text_of(events), c.text) << c.language << "\n" << service.output();
    EXPECT_EQ(final_message(events).value("language", ""), c.heard) << c.language;
  }
  // The model stays loaded: asked again in the same language, it is not loaded again.
  EXPECT_EQ(text_of(service.transcribe(greeting, "yue")), "你好世界");
  EXPECT_EQ(count_of(service.output(), "已加载语音识别模型"), std::size(cases)) << service.output();
  // Digits and the full stop are what the model spells under inverse text
  // normalisation (without it: 一二三 and nothing); its tags never reach the text,
  // neither the four it starts with nor one in mid speech.
  auto numbers = service.transcribe(wav("numbers", testing::coded_slots("语音<|BGM|>识别123。")));
  EXPECT_EQ(text_of(numbers), "语音识别123。");
  EXPECT_EQ(text_of(service.transcribe(wav("english", testing::coded_slots("hello 1 2 3.", "en")), "en")),
            "hello 1 2 3.");

  const auto& success = final_message(numbers);
  EXPECT_EQ(success.at("device"), "cpu");
  EXPECT_TRUE(success.at("duration_ms").is_number_unsigned());
  EXPECT_TRUE(success.at("rtf").is_number());
  // A short recording is one window: a loading message, then its share done.
  ASSERT_EQ(numbers.size(), 4u) << SortedJson(numbers).dump();
  EXPECT_EQ(numbers[0].at("status"), "loading");
  EXPECT_EQ(progress_of(numbers), std::vector<double>{1.0});
}

TEST(SpeechLibrary, LayoutsMatchTheLibrary) {
  // Every field of the recogniser's configuration read back from the library itself.
  auto run = run_process(ProcessSpec{"/usr/bin/python3",
                                     {std::string(PELMORA_SOURCE_DIR) + "/tests/resources/check_sherpa_layout.py",
                                      std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp"},
                                     std::nullopt,
                                     {}});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
  EXPECT_NE(run->out.find("fields checked"), std::string::npos) << run->out;
}

TEST_F(Speech, TwentyMinutesInWindowsWithBoundedMemoryAndProgressInSteps) {
  const std::string sentence = "你好世界。今天天气很好。";
  const auto one = testing::coded_slots(sentence);
  std::vector<int> slots;
  std::string expected;
  while (testing::coded_duration_ms(slots.size() + one.size()) <= 20 * 60 * 1000) {
    slots.insert(slots.end(), one.begin(), one.end());
    expected += sentence;
  }
  const fs::path long_wav = wav("long", slots);
  SpeechService service(models);
  auto events = service.transcribe(long_wav);
  // Cut at quiet moments, no token is lost or heard twice at a window's edge.
  EXPECT_EQ(text_of(events), expected) << service.output();
  // One report per window of at most 30 s, rising to 1.
  auto shares = progress_of(events);
  EXPECT_GE(shares.size(), 40u);
  for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_LT(shares[i - 1], shares[i]) << i;
  EXPECT_EQ(shares.back(), 1.0);
  // Memory does not grow with the recording: the service and its recogniser together
  // stay near 100 MiB, where reading the whole file would add some 115 MiB of samples.
  auto worker = service.worker();
  ASSERT_TRUE(worker);
  const std::uint64_t peak = testing::peak_rss_bytes(service.pid()) + testing::peak_rss_bytes(*worker);
  std::cout << "peak RSS of the service and its recogniser: " << peak / (1024 * 1024) << " MiB\n";
  EXPECT_LT(peak, 200u * 1024 * 1024);
}

TEST_F(Speech, EachFailureIsAnErrorEventAndTheNextRequestIsServed) {
  const fs::path good = wav("good", testing::coded_slots("你好"));
  const fs::path sense_voice = models / "sense-voice";
  const std::string model_bytes = testing::read_file(sense_voice / "model.onnx");
  testing::write_file(home.dir() / "garbage.wav", "RIFF\x10\x00\x00\x00WAVEjunk and more junk");
  testing::make_tone_wav(home.dir() / "tone44k.wav");  // 44.1 kHz: not what the service takes

  struct Case {
    const char* what;
    std::function<void()> damage;  // to the installed model; the model is installed again after each case
    fs::path audio;
    std::string language;
    std::string error;  // what the error text holds
  } cases[] = {
      {"no model", [&] { fs::remove_all(sense_voice); }, good, "auto", "语音识别模型未安装: " + sense_voice.string()},
      {"no token list", [&] { fs::remove(sense_voice / "tokens.txt"); }, good, "auto",
       "语音识别模型不完整: 缺少 " + (sense_voice / "tokens.txt").string()},
      {"a truncated model",
       [&] { testing::write_file(sense_voice / "model.onnx", model_bytes.substr(0, model_bytes.size() / 2)); }, good,
       "auto",
       "语音识别模型无法加载，文件可能已损坏或不完整，请重新下载模型: " + (sense_voice / "model.onnx").string()},
      {"a garbage model", [&] { testing::write_file(sense_voice / "model.onnx", std::string(4096, '\x7f')); }, good,
       "auto", "语音识别模型无法加载"},
      {"another ONNX model",
       [&] {
         fs::copy_file(fs::path(PELMORA_TEST_MODELS_DIR) / "bert" / "model.onnx", sense_voice / "model.onnx",
                       fs::copy_options::overwrite_existing);
       },
       good, "auto", "语音识别模型无法加载"},
      {"a garbage token list",
       [&] { testing::write_file(sense_voice / "tokens.txt", "\x89PNG\r\n\x1a\n\x00\x01 2 3\n"); }, good, "auto",
       "词表无效: " + (sense_voice / "tokens.txt").string() + " 第 1 行"},
      {"a missing WAV", [] {}, home.dir() / "absent.wav", "auto",
       "无法读取音频文件 " + (home.dir() / "absent.wav").string() + ": No such file or directory"},
      {"an unreadable WAV", [] {}, home.dir() / "garbage.wav", "auto",
       "无法读取音频文件 " + (home.dir() / "garbage.wav").string()},
      {"a WAV of another rate", [] {}, home.dir() / "tone44k.wav", "auto",
       "音频格式不受支持: 需要 16 kHz 单声道 16 位 PCM WAV"},
      {"a language the model lacks", [] {}, good, "fr", "不支持的语言: \"fr\" (可用: auto, zh, en, ja, ko, yue)"},
  };
  SpeechService service(models);
  for (const auto& c : cases) {
    c.damage();
    auto failed = service.transcribe(c.audio, c.language);
    EXPECT_NE(error_of(failed).find(c.error), std::string::npos) << c.what << ": " << error_of(failed);
    EXPECT_EQ(failed.back(), "[DONE]") << c.what;
    testing::install_speech_test_model(models);
    EXPECT_EQ(text_of(service.transcribe(good)), "你好") << c.what << "\n" << service.output();
  }
  auto bad_threads = service.transcribe(
      SortedJson{{"audio_path", good.string()}, {"language", "auto"}, {"num_threads", 0}, {"use_gpu", false}});
  EXPECT_EQ(error_of(bad_threads), "线程数无效: 0 (应为 1 到 256)");
}

// A FIFO would block the service's read until someone writes to it, holding a slot
// for good; a device never ends. Neither is read: each call fails at once, and
// twenty of them at once (more than the service's slots) leave every slot free.
TEST_F(Speech, OnlyRegularFilesAreReadAndOthersHoldNoSlot) {
  const fs::path fifo = home.dir() / "audio.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero_link = home.dir() / "zero.wav";
  fs::create_symlink("/dev/zero", zero_link);
  const fs::path folder = home.dir() / "folder.wav";
  fs::create_directory(folder);
  const fs::path paths[] = {fifo, "/dev/zero", zero_link, folder};

  SpeechService service(models);
  std::vector<std::string> errors(20);
  std::vector<std::thread> calls;
  for (std::size_t i = 0; i < errors.size(); ++i)
    calls.emplace_back([&, i] { errors[i] = error_of(service.transcribe(paths[i % 4])); });
  for (auto& call : calls) call.join();
  for (std::size_t i = 0; i < errors.size(); ++i)
    EXPECT_EQ(errors[i], "无法读取音频文件 " + paths[i % 4].string() + ": 不是普通文件") << paths[i % 4];

  // Sixteen recognitions at once: no slot was left taken.
  const fs::path good = wav("good", testing::coded_slots("你好"));
  std::vector<std::string> texts(16);
  calls.clear();
  for (std::size_t i = 0; i < texts.size(); ++i)
    calls.emplace_back([&, i] { texts[i] = text_of(service.transcribe(good)); });
  for (auto& call : calls) call.join();
  for (const auto& text : texts) EXPECT_EQ(text, "你好") << service.output();
}

TEST_F(Speech, ALibraryThatCannotBeLoadedIsAnErrorEvent) {
  // A copy of the service whose library beside it is not one.
  const fs::path resources = home.dir() / "resources";
  fs::create_directories(resources / "sherpa-onnx");
  fs::copy(fs::path(PELMORA_BUILD_DIR) / "resources" / "zq-mcp", resources / "zq-mcp");
  testing::write_file(resources / "sherpa-onnx" / "libsherpa-onnx-c-api.so", "not a library");
  SpeechService service(models, resources / "zq-mcp");
  const fs::path good = wav("good", testing::coded_slots("你好"));
  for (int i = 0; i < 2; ++i) {
    auto failed = service.transcribe(good);
    EXPECT_EQ(error_of(failed).rfind("语音识别库加载失败: " + (resources / "sherpa-onnx").string(), 0), 0u)
        << error_of(failed);
  }
}

TEST_F(Speech, OnTheGpuSwitchItSaysOnceThatItRunsOnTheCpu) {
  SpeechService service(models);
  const fs::path good = wav("good", testing::coded_slots("你好"));
  for (int i = 0; i < 2; ++i) {
    auto events = service.transcribe(good, "auto", true);
    EXPECT_EQ(text_of(events), "你好");
    EXPECT_EQ(final_message(events).value("device", ""), "cpu");
  }
  EXPECT_EQ(count_of(service.output(), "use_gpu: 此语音识别库只在 CPU 上运行，按 CPU 识别"), 1u) << service.output();
}

// Requests sent together are recognised together on the one loaded model: the
// held recogniser lets no window go until `gather` are being recognised at once,
// which happens only if the service sends them so. Each recognition gets its
// share of the thread count, at least one window in flight, and all together
// never more windows than the count (or one each when there are more
// recognitions than threads). Each keeps its own exact text.
TEST_F(Speech, RecognitionsRunTogetherAndSplitTheThreadCount) {
  const std::string sentences[] = {"你好世界。", "今天天气很好。", "语音识别123。", "世界你好。"};
  struct Case {
    int recognitions;
    int threads;
    int gather;  // windows at once that the threads allow, and so the most ever seen
  } cases[] = {
      {1, 3, 3},  // alone, a recognition has every thread
      {2, 4, 4},  // two share four
      {4, 1, 4},  // more recognitions than threads: one window each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.recognitions << " recognitions, " << c.threads << " threads");
    const fs::path folder = home.dir() / ("held-" + std::to_string(c.recognitions));
    SpeechService service(models,
                          testing::held_recogniser(folder, {{"PELMORA_TEST_GATHER", std::to_string(c.gather)}}));
    std::vector<std::future<std::vector<SortedJson>>> answers;
    std::vector<std::string> texts;
    for (int i = 0; i < c.recognitions; ++i) {
      auto [path, text] = spoken("r" + std::to_string(i), sentences[i], 2.0);  // five windows
      texts.push_back(text);
      answers.push_back(std::async(std::launch::async, [&service, path = path, threads = c.threads] {
        return service.transcribe(SortedJson{
            {"audio_path", path.string()}, {"language", "auto"}, {"num_threads", threads}, {"use_gpu", false}});
      }));
    }
    for (int i = 0; i < c.recognitions; ++i) EXPECT_EQ(text_of(answers[i].get()), texts[i]) << i;
    EXPECT_EQ(service.most_windows_at_once(), c.gather) << service.output();
    EXPECT_EQ(service.output().find("hold timed out"), std::string::npos) << service.output();
    if (c.recognitions > 1) {
      EXPECT_NE(service.output().find("(同时识别 " + std::to_string(c.recognitions) + " 个)"), std::string::npos)
          << service.output();
    }
    // One model for all of them.
    EXPECT_EQ(count_of(service.output(), "已加载语音识别模型"), 1u) << service.output();
  }
}

// A recogniser process that died while nothing was asked of it is started again
// and the request served; its death is not put down to the model.
TEST_F(Speech, ARecogniserThatDiedWhileIdleIsStartedAgain) {
  const fs::path good = wav("good", testing::coded_slots("你好"));
  SpeechService service(models);
  ASSERT_EQ(text_of(service.transcribe(good)), "你好") << service.output();
  for (int i = 0; i < 5; ++i) {
    auto worker = service.worker();
    ASSERT_TRUE(worker) << i;
    ::kill(*worker, SIGKILL);  // and asked at once, while it may still be ending
    EXPECT_EQ(text_of(service.transcribe(good)), "你好") << i << "\n" << service.output();
    EXPECT_NE(service.worker(), worker) << i;
  }
}

TEST_F(Speech, AClientThatHangsUpStopsTheRecognition) {
  std::vector<int> slots;
  for (int i = 0; i < 40; ++i) {
    auto sentence = testing::coded_slots("你好世界。今天天气很好。");
    slots.insert(slots.end(), sentence.begin(), sentence.end());
  }
  const fs::path long_wav = wav("long", slots);  // some 2.5 minutes: six windows
  SpeechService service(models);
  {
    testing::RawConnection client(service.port());
    const std::string body = SortedJson{
        {"audio_path", long_wav.string()},
        {"language", "auto"},
        {"num_threads", 1},
        {"use_gpu", false}}.dump();
    client.send("POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                "\r\nX-Pelmora-Secret: " + *core::services::service_secret() +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                body);
    const std::string first = client.receive_until("\"recognising\"");
    ASSERT_NE(first.find("\"recognising\""), std::string::npos) << first << service.output();
  }  // hangs up after the first window
  EXPECT_TRUE(service.wait_for_output("客户端已断开，停止识别 " + long_wav.string())) << service.output();
  EXPECT_EQ(service.output().find("transcribed " + long_wav.string()), std::string::npos) << service.output();
  // The service goes on serving.
  EXPECT_EQ(text_of(service.transcribe(wav("good", testing::coded_slots("你好")))), "你好");
}

TEST_F(Speech, KeepsAnsweringOnceNobodyReadsItsOutput) {
  // A service whose output nobody reads any more (started without the app's
  // pipe, so it does not end with its starter) goes on serving.
  const int port = testing::closed_port();
  auto child =
      spawn_child(ProcessSpec{"/usr/bin/python3",
                              {std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp/asr_gpu_server.py"},
                              std::nullopt,
                              {{"ASR_GPU_PORT", std::to_string(port)}, {"PELMORA_ASR_MODELS_DIR", models.string()}}},
                  true);
  ASSERT_TRUE(child.ok()) << child.error();
  const fs::path good = wav("good", testing::coded_slots("你好"));
  // Asks until the service answers (its start included).
  auto ask = [&] {
    for (const auto end = std::chrono::steady_clock::now() + testing::kStateDeadline;
         std::chrono::steady_clock::now() < end;) {
      http::Request r;
      r.method = "POST";
      r.url = "http://127.0.0.1:" + std::to_string(port) + "/transcribe";
      core::services::add_service_secret(r.headers);
      r.body =
          SortedJson{{"audio_path", good.string()}, {"language", "auto"}, {"num_threads", 1}, {"use_gpu", true}}.dump();
      r.timeout = 60s;
      if (auto answer = http::perform(r)) return text_of(testing::stream_events(answer->body));
      std::this_thread::sleep_for(25ms);
    }
    return std::string("<no answer>");
  };
  const std::string first = ask();
  ::close(child->out_fd);
  ::close(child->err_fd);
  const std::string second = ask();
  ::kill(child->pid, SIGTERM);
  wait_child(child->pid);
  EXPECT_EQ(first, "你好");
  EXPECT_EQ(second, "你好") << "once the output pipes were closed";
}

}  // namespace
}  // namespace pelmora
