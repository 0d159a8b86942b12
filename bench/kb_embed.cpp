// OnnxEmbedder::embed against the runtime's bare Run on the same model, options
// and ids, at 16, 64 and 510 word pieces: what tokenising, building the tensors
// and pooling add to one inference. Prints each ratio of medians (goal: <= 1.05).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ai/embedding/onnx_embedder.hpp"
#include "ai/embedding/onnx_runtime.hpp"
#include "run_recorder.hpp"

namespace {

using namespace pelmora::ai;

// Times the embedder and a hand-driven ONNX Runtime session in turn within each iteration, on one
// text whose piece count is checked first. Both are built once, before any timed section, and kept
// for later runs, so loading the model is not measured. The benchmark runs per text size and
// leaves both medians and their quotient as counters; main looks the runs up by name afterwards
// and prints the quotients.
const std::filesystem::path kModel = PELMORA_BENCH_MODEL_DIR;  // hidden 512, 4 layers, 21,128 tokens
// The registration below names these entries by index, so a further size also needs its own Arg
// line; without one, main finds no run for it and prints nothing.
constexpr std::array<int, 3> kPieces = {16, 64, 510};

// "w1 w2 ...": each word is one piece of the model's vocabulary.
std::string text_of(int pieces) {
  // text_of(3) gives "w1 w2 w3 "; the trailing space adds no word.
  std::string text;
  for (int i = 1; i <= pieces; ++i) text += "w" + std::to_string(i) + " ";
  return text;
}

OnnxEmbedder& embedder() {
  // The lambda runs on the first call only, and the object is never deleted, so no destructor runs
  // at exit.
  static OnnxEmbedder* instance = [] {
    auto opened = OnnxEmbedder::open(kModel);
    if (!opened) {
      std::cerr << opened.error().text() << "\n";
      std::exit(1);
    }
    return new OnnxEmbedder(std::move(*opened));
  }();
  return *instance;
}

// The same model in a session of its own, with the embedder's options.
class BareSession {
 public:
  BareSession() : api_(*onnx_api().value()) {
    OrtSessionOptions* options = nullptr;
    check(api_.CreateSessionOptions(&options));
    // Takes ownership at once, so the options are released when the constructor ends; the session
    // no longer needs them then.
    OrtSessionOptionsPtr owned(options);
    check(api_.SetSessionGraphOptimizationLevel(options, static_cast<GraphOptimizationLevel>(3)));
    OrtSession* session = nullptr;
    check(api_.CreateSession(onnx_env().value(), (kModel / "model.onnx").c_str(), options, &session));
    session_.reset(session);
    check(api_.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory_));
  }

  void run(std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> mask(ids.size(), 1), types(ids.size(), 0);
    const std::array<std::int64_t, 2> shape = {1, static_cast<std::int64_t>(ids.size())};
    std::array<OrtValuePtr, 3> inputs;
    std::array<std::vector<std::int64_t>*, 3> columns = {&ids, &mask, &types};
    for (std::size_t k = 0; k < 3; ++k) {
      OrtValue* value = nullptr;
      // The tensor borrows the vector's memory instead of copying it, so ids, mask and types must
      // outlive Run. The length is in bytes: 16 ids make 128.
      check(api_.CreateTensorWithDataAsOrtValue(memory_, columns[k]->data(), columns[k]->size() * 8, shape.data(), 2,
                                                ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &value));
      inputs[k].reset(value);
    }
    const std::array<const char*, 3> input_names = {"input_ids", "attention_mask", "token_type_ids"};
    const std::array<const char*, 2> output_names = {"last_hidden_state", "pooler_output"};
    const std::array<const OrtValue*, 3> values = {inputs[0].get(), inputs[1].get(), inputs[2].get()};
    // Null entries ask the runtime to allocate the outputs, which makes this method responsible
    // for releasing them after every Run.
    std::array<OrtValue*, 2> outputs = {nullptr, nullptr};
    check(api_.Run(session_.get(), nullptr, input_names.data(), values.data(), 3, output_names.data(), 2,
                   outputs.data()));
    for (OrtValue* output : outputs) api_.ReleaseValue(output);
  }

 private:
  // A null status means success in the ONNX Runtime C API.
  void check(OrtStatus* status) {
    if (!status) return;
    std::cerr << take_message(api_, status) << "\n";
    std::exit(1);
  }
  const OrtApi& api_;
  OrtSessionPtr session_;
  OrtMemoryInfo* memory_ = nullptr;
};

double median_ms(std::vector<double> times) {
  // Works on its own copy because nth_element reorders it. An even count yields the upper middle
  // value: {4, 1, 3, 2} gives 3. At least one time is required.
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
  return times[times.size() / 2];
}

// Each iteration runs both, one after the other, so that a change in the
// machine's load meets both alike; the counters hold their medians.
void EmbedVsBareRun(benchmark::State& state) {
  // Static because the library may call this function several times per size while it settles the
  // iteration count.
  static BareSession session;
  const std::string text = text_of(static_cast<int>(state.range(0)));
  if (embedder().tokenizer().pieces(text).size() != static_cast<std::size_t>(state.range(0)))
    return state.SkipWithError("the text does not give the intended number of pieces");
  // Encoded outside the loop, so tokenising counts against embed alone.
  std::vector<std::int64_t> ids = embedder().tokenizer().encode(text);
  std::vector<double> embed_times, bare_times;
  auto elapsed_ms = [](auto start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(embedder().embed(text));
    embed_times.push_back(elapsed_ms(start));
    start = std::chrono::steady_clock::now();
    session.run(ids);
    bare_times.push_back(elapsed_ms(start));
  }
  state.counters["embed_ms"] = median_ms(embed_times);
  state.counters["bare_ms"] = median_ms(bare_times);
  state.counters["ratio"] = median_ms(embed_times) / median_ms(bare_times);
}
BENCHMARK(EmbedVsBareRun)
    ->Arg(kPieces[0])
    ->Arg(kPieces[1])
    ->Arg(kPieces[2])
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  for (int pieces : kPieces) {
    if (const auto* run = runs.find("EmbedVsBareRun/" + std::to_string(pieces)))
      std::cout << "embed / bare Run at " << pieces << " pieces: " << run->counters.at("ratio").value
                << " (goal <= 1.05)\n";
  }
  return 0;
}
