/*
 * Sends a path with a NUL in its middle to a table of commands that take paths, and expects each
 * to refuse it with the same message under the name of the argument at fault. The same kind of
 * path then goes straight to the file writer below the commands. At the end the file that a
 * cut-off path would have named must hold its old text, and the home directory must have gained no
 * entry.
 */
#include <gtest/gtest.h>

#include "support/call_command.hpp"
#include "support/temp_home.hpp"
#include "utils/files/file_write.hpp"
#include "utils/json/json.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Gives success and failure one printable form, so a command that wrongly accepts the path shows
// its JSON answer in the mismatch.
std::string answer_text(const ipc::Answer& answer) { return answer.ok() ? dump_json(*answer) : answer.error(); }

// The system reads a path up to its first NUL: "victim.txt\0.docx" would name victim.txt.
TEST(PathArguments, APathHoldingNulIsRefusedWhereItEntersAndNothingIsTouched) {
  TempHome home;
  const fs::path victim = home.dir() / "victim.txt";
  write_file(victim, "原来的内容");
  // The NUL is added as a counted one-character string, because a plain literal would end at it.
  // dump_json adds the quotes and the escape, so `cut` is a whole JSON string and goes into the
  // objects below without quotes of its own.
  const std::string cut = dump_json(Json(victim.string() + std::string(1, '\0') + ".docx"));
  const std::string item = R"({"video_id":"v","video_name":"a.mp4","transcript":"新","duration_ms":1})";
  const std::string info = R"({"id":"v","path":)" + cut +
                           R"(,"name":"a.mp4","duration_ms":1,"duration_str":"","size_bytes":1,"size_str":"",)"
                           R"("width":1,"height":1,"thumbnail":null})";
  // The second entry is the argument the message must name. It is the outermost key: a bad path
  // inside an entry is reported as `videos` or `tasks`, not as `path` or `output_path`.
  const std::tuple<const char*, const char*, std::string> calls[] = {
      {"export_transcripts_to_txt", "outputPath", R"({"videos":[)" + item + R"(],"outputPath":)" + cut + "}"},
      {"export_transcripts_to_docx", "outputPath", R"({"videos":[)" + item + R"(],"outputPath":)" + cut + "}"},
      {"export_knowledge_base", "exportPath", R"({"exportPath":)" + cut + "}"},
      {"import_knowledge_base", "importPath", R"({"importPath":)" + cut + "}"},
      {"init_knowledge_base", "dbPath", R"({"dbPath":)" + cut + "}"},
      {"add_document_to_kb", "filePath", R"({"filePath":)" + cut + R"(,"category":""})"},
      {"get_video_info", "path", R"({"path":)" + cut + "}"},
      {"get_videos_info", "paths", R"({"paths":[)" + cut + "]}"},
      {"extract_audio", "videoPath", R"({"videoPath":)" + cut + R"(,"videoId":"v"})"},
      {"transcribe_video", "videoPath", R"({"videoPath":)" + cut + "}"},
      {"transcribe_videos_batch", "videos", R"({"videos":[)" + info + R"(],"maxConcurrent":1})"},
      {"transcribe_audio", "audioPath", R"({"audioPath":)" + cut + "}"},
      {"download_video", "outputPath",
       R"({"downloadId":"d","url":"https://v.zaliqo.com/a/","outputPath":)" + cut + "}"},
      {"download_videos_batch", "tasks",
       R"({"tasks":[{"id":"1","url":"https://v.zaliqo.com/a/","output_path":)" + cut + R"(,"filename":"a"}]})"},
      {"add_download_task", "outputPath", R"({"url":"u","outputPath":)" + cut + R"(,"videoName":"a"})"},
  };
  for (const auto& [command, key, args] : calls) {
    EXPECT_EQ(answer_text(call_command(command, args)),
              std::string("invalid args `") + key + "` for command `" + command + "`: 路径中含有 NUL 字符")
        << command;
  }
  // Below the commands, a whole-file write refuses such a path too.
  auto written = replace_file(victim.string() + std::string(1, '\0') + ".docx", "新");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "路径中含有 NUL 字符");
  EXPECT_EQ(read_file(victim), "原来的内容");
  // Counts the top level only: the victim and four folders. A stray output or temporary file
  // beside the victim would make it 6.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.dir()), fs::directory_iterator()), 5)
      << "only the home's own folders and the victim";
}

}  // namespace
}  // namespace pelmora
