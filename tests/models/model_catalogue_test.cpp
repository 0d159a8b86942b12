/*
 * Pins what the speech and embedding models look like to the rest of the program: the catalogue
 * entry, the target folder and the exact list of files to fetch. Each test first installs download
 * settings with its own mirror address, then asks for a plan and compares its URLs with that
 * address. Nothing is downloaded here; the plans are only built and read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "models/embedding_model.hpp"
#include "models/model_download_settings.hpp"
#include "models/speech_model.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::models {
namespace {

namespace fs = std::filesystem;

TEST(ModelCatalogue, SpeechModelEntryAndDownloadList) {
  ModelDownloadSettings downloads;
  downloads.mirror_base = "https://mirror.test";
  // The settings go in before the model functions are called, because the URLs below are built
  // from the mirror address in them.
  install_settings(downloads);
  ModelInfo info = speech_model_info();
  EXPECT_EQ(info.name, "SenseVoice Small");
  EXPECT_EQ(info.description, "阿里通义实验室，支持中/英/日/韩/粤语");
  EXPECT_EQ(info.languages, (std::vector<std::string>{"中文", "英语", "日语", "韩语", "粤语"}));
  EXPECT_EQ(info.download_base_url,
            "https://mirror.test/Brenqa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main");
  EXPECT_EQ(info.dir_name, "sense-voice");
  EXPECT_EQ(info.size_mb, 900u);
  EXPECT_FALSE(info.is_installed);

  ModelDownloadPlan plan = speech_model_download_plan("/data/models/asr");
  EXPECT_EQ(plan.folder, fs::path("/data/models/asr/sense-voice"));
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].url, info.download_base_url + "/model.onnx");
  EXPECT_EQ(plan.files[0].name, "model.onnx");
  EXPECT_EQ(plan.files[1].url, info.download_base_url + "/tokens.txt");
  EXPECT_EQ(plan.files[1].name, "tokens.txt");
  EXPECT_TRUE(plan.files[0].required && plan.files[1].required);
  // 599 has no standard reason phrase, so this shows the fallback text after the number.
  EXPECT_EQ(plan.refused_text(plan.files[0], 599), "下载失败: HTTP 599 <unknown status code>");

  // The real mirror is an https host.
  EXPECT_EQ(ModelDownloadSettings().mirror_base.rfind("https://", 0), 0u);
}

TEST(ModelCatalogue, EmbeddingModelFetchesFourFilesFromTheMirror) {
  ModelDownloadSettings downloads;
  downloads.mirror_base = "https://mirror.example";
  install_settings(downloads);
  auto plan = embedding_model_download_plan("/m/bge-small-zh");
  std::vector<std::string> rows;
  for (const auto& file : plan.files) rows.push_back(file.name + " " + file.url + (file.required ? "" : " optional"));
  const std::string base = "https://mirror.example/Tolvik/bge-small-zh-v1.5/resolve/main";
  // Order counts here as well as content, and only the quantized model carries the optional mark.
  EXPECT_EQ(rows, (std::vector<std::string>{"model.onnx " + base + "/onnx/model.onnx",
                                            "model_quantized.onnx " + base + "/onnx/model_quantized.onnx optional",
                                            "vocab.txt " + base + "/vocab.txt", "config.json " + base + "/config.json"}));
  // Trailing "/onnx" segments are all dropped, so two in a row leave "a", while "onnx2" is a
  // different segment and stays.
  EXPECT_EQ(repository_base("a/onnx/onnx"), "a");
  EXPECT_EQ(repository_base("a/onnx2"), "a/onnx2");
}

}  // namespace
}  // namespace pelmora::models
