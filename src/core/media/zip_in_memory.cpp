/*
 * Builds an archive with libzip over a growing memory buffer, then reads that buffer back as a
 * string. The buffer source is reference counted: one reference belongs to the archive, the other
 * to this code, which needs it after the archive is closed.
 */
#include "core/media/zip_in_memory.hpp"

#include <zip.h>

#include <memory>

namespace pelmora::core::media {
namespace {

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// The text belongs to the error object, so it is copied before the object is finalized.
std::string error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

Result<std::string> read_all(zip_source_t* source) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(source) < 0)
    return err(std::string(zip_error_strerror(zip_source_error(source))));
  std::string bytes(stat.size, '\0');
  zip_int64_t got = zip_source_read(source, bytes.data(), bytes.size());
  // Copied before the close, which may change the source's error.
  std::string failure = got < 0 ? zip_error_strerror(zip_source_error(source)) : "";
  zip_source_close(source);
  if (got < 0) return err(std::move(failure));
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace

Result<std::string> zip_in_memory(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) return err(error_text(&error));
  zip_source_keep(target.get());  // the archive's close would free it otherwise
  zip_t* archive = zip_open_from_source(target.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(target.get());  // the reference the archive did not take
    return err(error_text(&error));
  }
  for (const ZipEntry& entry : entries) {
    // The final 0 tells libzip not to free the bytes. They are not copied here but read during
    // zip_close, so the caller's data must live until then.
    zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    if (!data || zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      std::string text = zip_error_strerror(zip_get_error(archive));
      // zip_file_add takes the source over only when it succeeds.
      if (data) zip_source_free(data);
      zip_discard(archive);
      return err(std::move(text));
    }
  }
  if (zip_close(archive) < 0) {
    std::string text = zip_error_strerror(zip_get_error(archive));
    // A failed zip_close leaves the archive open, so it must be discarded, after its error text is
    // copied.
    zip_discard(archive);
    return err(std::move(text));
  }
  return read_all(target.get());
}

}  // namespace pelmora::core::media
