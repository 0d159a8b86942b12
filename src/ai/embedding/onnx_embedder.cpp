/*
 * Loads a sentence-embedding model with its vocabulary and turns text into unit-length vectors.
 * open() builds the session, records the model's output names and reads the vocabulary; embed()
 * then encodes the text, wraps the ids, mask and types as tensors, runs the session, picks one
 * output by name and pools it. The runtime's handles go into owning pointers soon after they are
 * made, so the early returns release them. Failures carry the stage they belong to: model,
 * tokenizer or inference.
 */
#include "ai/embedding/onnx_embedder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>

#include "ai/embedding/pooling.hpp"

namespace pelmora::ai {
namespace {

// The runtime's names for the optimisation levels stop at "extended" (2) and
// "all" (99) in our headers; 3 adds layout optimisations to those two.
constexpr auto kGraphOptimizationLevel = static_cast<GraphOptimizationLevel>(3);

// The order must match that of the input tensors in embed(), since Run pairs names and values by
// index.
constexpr std::array<const char*, 3> kInputNames = {"input_ids", "attention_mask", "token_type_ids"};

// Lists the names in the session's own order. The allocator is the runtime's shared default one,
// so it is not released here.
Result<std::vector<std::string>> output_names(const OrtApi& api, const OrtSession& session) {
  std::size_t count = 0;
  if (OrtStatus* status = api.SessionGetOutputCount(&session, &count)) return err(take_message(api, status));
  OrtAllocator* allocator = nullptr;
  if (OrtStatus* status = api.GetAllocatorWithDefaultOptions(&allocator)) return err(take_message(api, status));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (OrtStatus* status = api.SessionGetOutputName(&session, i, allocator, &name))
      return err(take_message(api, status));
    names.emplace_back(name);
    // The name was allocated by the runtime and must go back to the same allocator once copied.
    // take_message is called for its side effect: it releases the status if there is one, and a
    // failure to free is ignored.
    take_message(api, api.AllocatorFree(allocator, name));
  }
  return names;
}

// The output as 32-bit floats in memory the processor reads, with its dimensions.
struct FloatTensor {
  // Borrowed from the OrtValue, which must outlive this struct; the shape is a copy.
  std::span<const float> data;
  std::vector<std::int64_t> shape;
};

// Checks kind, element type and memory location before touching the data, because the cast to
// float at the end is valid only for float32 values that the processor can address.
Result<FloatTensor> read_float_tensor(const OrtApi& api, OrtValue& value) {
  int is_tensor = 0;
  if (OrtStatus* status = api.IsTensor(&value, &is_tensor)) return err(take_message(api, status));
  if (!is_tensor) return err(std::string("the output is not a tensor"));

  OrtTensorTypeAndShapeInfo* raw_info = nullptr;
  if (OrtStatus* status = api.GetTensorTypeAndShape(&value, &raw_info)) return err(take_message(api, status));
  OrtTensorInfoPtr info(raw_info);
  ONNXTensorElementDataType type{};
  if (OrtStatus* status = api.GetTensorElementType(info.get(), &type)) return err(take_message(api, status));
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
    return err("the output holds elements of type " + std::to_string(static_cast<int>(type)) + ", not float32");

  const OrtMemoryInfo* memory = nullptr;
  if (OrtStatus* status = api.GetTensorMemoryInfo(&value, &memory)) return err(take_message(api, status));
  OrtMemoryInfoDeviceType device{};
  api.MemoryInfoGetDeviceType(memory, &device);
  if (device != OrtMemoryInfoDeviceType_CPU) return err(std::string("the output is not in CPU memory"));

  std::size_t rank = 0;
  if (OrtStatus* status = api.GetDimensionsCount(info.get(), &rank)) return err(take_message(api, status));
  std::vector<std::int64_t> shape(rank);
  if (OrtStatus* status = api.GetDimensions(info.get(), shape.data(), rank)) return err(take_message(api, status));
  std::size_t count = 0;
  if (OrtStatus* status = api.GetTensorShapeElementCount(info.get(), &count)) return err(take_message(api, status));
  void* data = nullptr;
  if (OrtStatus* status = api.GetTensorMutableData(&value, &data)) return err(take_message(api, status));
  // A null pointer gives an empty span, whatever count the shape implies.
  return FloatTensor{std::span<const float>(static_cast<const float*>(data), data ? count : 0), std::move(shape)};
}

}  // namespace

Result<OnnxEmbedder, EmbeddingError> OnnxEmbedder::open(const std::filesystem::path& folder) {
  const std::filesystem::path model_path = folder / "model.onnx";
  const std::filesystem::path vocab_path = folder / "vocab.txt";

  auto api_result = onnx_api();
  if (!api_result) return err(EmbeddingError::load_model(api_result.error()));
  const OrtApi& api = **api_result;

  OrtSessionOptions* raw_options = nullptr;
  if (OrtStatus* status = api.CreateSessionOptions(&raw_options))
    return err(EmbeddingError::load_model(take_message(api, status)));
  OrtSessionOptionsPtr options(raw_options);
  if (OrtStatus* status = api.SetSessionGraphOptimizationLevel(options.get(), kGraphOptimizationLevel))
    return err(EmbeddingError::load_model(take_message(api, status)));

  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as absent.
  if (!std::filesystem::exists(model_path, ec))
    return err(EmbeddingError::load_model("Failed to load model: " + model_path.string() + ": " +
                                          std::make_error_code(std::errc::no_such_file_or_directory).message()));
  auto env = onnx_env();
  if (!env) return err(EmbeddingError::load_model("Failed to load model: " + env.error()));
  OrtSession* raw_session = nullptr;
  if (OrtStatus* status = api.CreateSession(*env, model_path.c_str(), options.get(), &raw_session))
    return err(EmbeddingError::load_model("Failed to load model: " + take_message(api, status)));
  OrtSessionPtr session(raw_session);
  auto names = output_names(api, *session);
  if (!names) return err(EmbeddingError::load_model("Failed to load model: " + names.error()));

  // Read last, so a folder lacking both files reports the model.
  auto vocab = WordPieceVocab::read(vocab_path);
  if (!vocab) return err(EmbeddingError::load_tokenizer("Failed to load vocab: " + vocab.error()));
  return OnnxEmbedder(std::move(session), std::move(*names), WordPieceTokenizer(std::move(*vocab)));
}

Result<std::vector<float>, EmbeddingError> OnnxEmbedder::embed(std::string_view text) {
  const OrtApi& api = *onnx_api().value();  // open() has succeeded, so the table is there
  std::vector<std::int64_t> ids = tokenizer_.encode(text);
  const auto n = static_cast<std::int64_t>(ids.size());
  // One text without padding: each position is real, so the mask is all ones, and there is a
  // single segment, so the types are all zero. Five ids give three tensors of shape {1, 5}.
  std::vector<std::int64_t> mask(ids.size(), 1);
  std::vector<std::int64_t> types(ids.size(), 0);

  OrtMemoryInfo* raw_memory = nullptr;
  if (OrtStatus* status = api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_memory))
    return err(EmbeddingError::inference("Failed to create input_ids tensor: " + take_message(api, status)));
  OrtMemoryInfoPtr memory(raw_memory);

  const std::array<std::int64_t, 2> shape = {1, n};
  std::array<std::vector<std::int64_t>*, 3> columns = {&ids, &mask, &types};
  std::array<OrtValuePtr, 3> inputs;
  // The tensors wrap the vectors' buffers without copying them, so ids, mask and types must stay
  // alive and keep their size until Run has returned.
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    OrtValue* value = nullptr;
    if (OrtStatus* status = api.CreateTensorWithDataAsOrtValue(
            memory.get(), columns[k]->data(), columns[k]->size() * sizeof(std::int64_t), shape.data(), shape.size(),
            ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &value))
      return err(EmbeddingError::inference(std::string("Failed to create ") + kInputNames[k] +
                                           " tensor: " + take_message(api, status)));
    inputs[k].reset(value);
  }

  // All outputs are requested in the order of output_names_, so an index into that vector is also
  // an index into the results. The pointers borrow its strings.
  std::vector<const char*> output_names;
  for (const std::string& name : output_names_) output_names.push_back(name.c_str());
  std::vector<OrtValue*> raw_outputs(output_names.size(), nullptr);
  const std::array<const OrtValue*, 3> input_values = {inputs[0].get(), inputs[1].get(), inputs[2].get()};
  OrtStatus* run_status = api.Run(session_.get(), nullptr, kInputNames.data(), input_values.data(), inputs.size(),
                                  output_names.data(), output_names.size(), raw_outputs.data());
  // Ownership is taken before the status is looked at, so outputs are released on the failure path
  // as well.
  std::vector<OrtValuePtr> outputs;
  for (OrtValue* value : raw_outputs) outputs.emplace_back(value);
  if (run_status) return err(EmbeddingError::inference("ONNX inference failed: " + take_message(api, run_status)));

  // The name last_hidden_state wins over output wherever the two stand. With the names {"pooled",
  // "last_hidden_state"} the second result is taken.
  auto chosen = std::find(output_names_.begin(), output_names_.end(), "last_hidden_state");
  if (chosen == output_names_.end()) chosen = std::find(output_names_.begin(), output_names_.end(), "output");
  if (chosen == output_names_.end()) return err(EmbeddingError::inference("No output tensor found"));
  OrtValue* output = outputs[static_cast<std::size_t>(chosen - output_names_.begin())].get();
  if (!output) return err(EmbeddingError::inference("No output tensor found"));

  auto tensor = read_float_tensor(api, *output);
  if (!tensor) return err(EmbeddingError::inference("Failed to extract tensor: " + tensor.error()));
  // The third dimension is the vector's length: {1, 5, 384} gives 384, while {1, 512} has no third
  // dimension and falls back to kDimension. A negative dimension becomes 0 before the cast, which
  // would otherwise turn it into a huge size.
  const std::size_t hidden =
      tensor->shape.size() >= 3 ? static_cast<std::size_t>(std::max<std::int64_t>(tensor->shape[2], 0)) : kDimension;
  // Only an output with an empty dimension has fewer values than its third dimension;
  // it would have us allocate a vector of any size it names.
  if (tensor->shape.size() >= 3 && hidden > tensor->data.size())
    return err(EmbeddingError::inference("Failed to extract tensor: the output holds " +
                                         std::to_string(tensor->data.size()) + " values, fewer than its hidden size " +
                                         std::to_string(hidden)));
  // The pooled vector is new memory, so it stays valid when the outputs are released on return.
  std::vector<float> vector = mean_pool(tensor->data, ids.size(), hidden);
  l2_normalize(vector);
  return vector;
}

}  // namespace pelmora::ai
