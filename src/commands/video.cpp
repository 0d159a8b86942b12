/*
 * Handles local video files for the page and writes the transcript reports. Each handler reads its
 * arguments, calls into the media, transcription or export code and passes on the first error it
 * meets. extract_audio also sends progress events while it works, and cleanup_temp_files clears
 * the temporary folder that it is given as its target. Registration comes in two groups, and the
 * list reader made there is shared by later calls.
 */
#include "commands/video.hpp"

#include "commands/job_lane.hpp"
#include "core/export/export_rows.hpp"
#include "core/export/transcripts_docx.hpp"
#include "core/export/transcripts_txt.hpp"
#include "core/media/ffmpeg.hpp"
#include "core/media/probes.hpp"
#include "core/media/thumbnail.hpp"
#include "core/media/video_info.hpp"
#include "core/media/work_folder.hpp"
#include "core/transcription/temp_audio.hpp"
#include "core/transcription/temp_cleanup.hpp"
#include "ipc/event_names.hpp"
#include "ipc/records/media_records.hpp"
#include "utils/files/paths.hpp"
#include "utils/text/base64.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::commands {
namespace {

namespace media = core::media;
namespace exports = core::exports;
namespace transcription = core::transcription;

ipc::Answer get_video_info(const ipc::Call& call) {
  PELMORA_TRY(std::string path, call.args.path("path"));
  PELMORA_TRY(media::VideoInfo info, media::read_video_info(path));
  return ipc::to_json(info);
}

// The reader belongs to the registered handler and outlives the call, so what it remembers carries
// over to the next one. An error from it fails the whole request, with no partial list.
ipc::Answer get_videos_info(media::VideoReader& reader, const ipc::Call& call) {
  PELMORA_TRY(std::vector<std::string> paths, call.args.paths("paths"));
  PELMORA_TRY(std::vector<media::VideoInfo> infos, reader.read_videos_info(paths));
  return ipc::to_json(infos);
}

ipc::Answer extract_audio(const ipc::Call& call) {
  PELMORA_TRY(std::string video_path, call.args.path("videoPath"));
  PELMORA_TRY(std::string video_id, call.args.text("videoId"));
  // Runs for each step that the extraction reports, so the page hears of progress before the
  // command answers. The record is turned into JSON inside the inner function, which
  // emit_page_event is left to call.
  auto report = [](const transcription::VideoProcessProgress& step) {
    emit_page_event(ipc::kVideoProcessProgressEvent, [&] { return ipc::to_json(step); });
  };
  PELMORA_TRY(std::filesystem::path wav,
              transcription::extract_audio_to_temp(video_path, video_id, temp_dir(), report));
  // The answer has to be valid UTF-8, which the bytes of a path need not be on every platform; for
  // such a path the text can differ from the real name.
  return utf8_lossy(wav.string());
}

ipc::Answer generate_thumbnail(const ipc::Call& call) {
  PELMORA_TRY(std::string video_path, call.args.path("videoPath"));
  // Found once and used for both the probe and the rendering; without FFmpeg the command ends here
  // with its own error text.
  auto tools = media::locate_ffmpeg();
  if (!tools) return err(media::FfmpegError::not_available().text());
  // The probe comes first: a frame beyond the limit is never decoded.
  auto probe = media::probe_video_info(*tools, video_path);
  if (!probe) return err(probe.error().text());
  // Takes the probe's result along, so the video need not be probed again. Time and width are
  // fixed constants, not arguments of the page.
  auto png =
      media::render_probed_thumbnail(*tools, video_path, *probe, media::kThumbnailSeconds, media::kThumbnailWidth);
  if (!png) return err(png.error().text());
  // JSON cannot carry raw bytes, so the PNG travels as base64, which is a third larger: 30,000
  // bytes become 40,000 characters.
  return to_base64(*png);
}

ipc::Answer cleanup_temp_files(const ipc::Call&) {
  // The order matters on failure: if this folder cannot be cleaned, the command returns and the
  // work folder is not touched.
  if (auto cleaned = transcription::cleanup_temp_folder(temp_dir()); !cleaned) return err(cleaned.error());
  // Without a usable system temporary folder there is no work folder to clear.
  if (auto work = media::work_folder_path(); work.ok()) {
    // A work folder that cannot be located is passed over, but one that is located and cannot be
    // cleared is an error.
    if (auto cleared = transcription::clear_work_folder(*work); !cleared) return err(cleared.error());
  }
  return Json(nullptr);
}

// Both exports: read the items and the path, then the shared steps with one writer.
ipc::Answer export_transcripts(const ipc::Call& call, const exports::ExportWriter& write) {
  PELMORA_TRY(std::vector<transcription::VideoTranscriptItem> videos,
              call.args.required<std::vector<transcription::VideoTranscriptItem>>("videos"));
  // Read before the export starts, so a missing path is reported before the writer is called.
  PELMORA_TRY(std::string output_path, call.args.path("outputPath"));
  auto exported = exports::export_transcripts(std::move(videos), output_path, write);
  if (!exported) return err(exported.error());
  // The path was only lent to the export, while the items were moved into it; the page gets back
  // the path it asked for.
  return output_path;
}

}  // namespace

void register_local_video_commands(ipc::Dispatcher& d) {
  d.add("is_supported_format", ipc::CommandKind::Sync, [](const ipc::Call& call) -> ipc::Answer {
    PELMORA_TRY(std::string path, call.args.text("path"));
    // An unsupported format is the answer false; only an unreadable argument is an error.
    return Json(media::is_supported_video_format(path));
  });
  d.add("get_video_info", ipc::CommandKind::Local, get_video_info);
  // One reader for every call: FFmpeg checked once per run, and one bound on the files read at once.
  auto reader = std::make_shared<media::VideoReader>();
  // The handler holds the reader by shared pointer, so when the handler is copied along with the
  // table, the copies still use the same reader, and it lives as long as any of them.
  d.add("get_videos_info", ipc::CommandKind::Local,
        [reader](const ipc::Call& call) { return get_videos_info(*reader, call); });
  d.add("extract_audio", ipc::CommandKind::Local, extract_audio);
  d.add("generate_thumbnail", ipc::CommandKind::Local, generate_thumbnail);
  d.add("cleanup_temp_files", ipc::CommandKind::Local, cleanup_temp_files);
}

// The writer is all that differs between the two formats; another format needs its own writer and
// one more entry here.
void register_transcript_export_commands(ipc::Dispatcher& d) {
  d.add("export_transcripts_to_txt", ipc::CommandKind::Local,
        [](const ipc::Call& call) { return export_transcripts(call, exports::write_transcripts_txt); });
  d.add("export_transcripts_to_docx", ipc::CommandKind::Local,
        [](const ipc::Call& call) { return export_transcripts(call, exports::write_transcripts_docx); });
}

void register_video_commands(ipc::Dispatcher& d) {
  register_local_video_commands(d);
  register_transcript_export_commands(d);
}

}  // namespace pelmora::commands
