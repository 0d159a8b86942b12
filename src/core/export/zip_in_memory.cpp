/*
 * Builds a ZIP archive in a growing memory buffer through libzip and returns its bytes. Entries
 * are first registered with the archive; their data is read when the archive is closed, so the
 * entries and the part readers have to live until then. Data given as bytes is served from where
 * it lies, data given in parts through a callback that makes one part after another. The finished
 * archive is then read back from the same buffer.
 */
#include "core/export/zip_in_memory.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>

namespace pelmora::core::exports {
namespace {

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// The text is copied first because zip_error_fini may free what it points to.
std::string error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

Result<std::string> read_all(zip_source_t* source) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is needed before the read, since it sets how much memory the result gets.
  if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(source) < 0)
    return err(std::string(zip_error_strerror(zip_source_error(source))));
  std::string bytes(stat.size, '\0');
  zip_int64_t got = zip_source_read(source, bytes.data(), bytes.size());
  // Taken before the close, while the source still holds the error of the read.
  std::string failure = got < 0 ? zip_error_strerror(zip_source_error(source)) : "";
  zip_source_close(source);
  if (got < 0) return err(std::move(failure));
  // Cuts the string to the bytes that really came.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// Serves a ZipParts entry to libzip: its size from one pass over the parts, its
// bytes from a second pass, one part in memory at a time.
class PartsReader {
 public:
  explicit PartsReader(const ZipParts& parts) : parts_(parts) {
    zip_error_init(&error_);
    // The sizes are added up and the text thrown away; this pass is why a part must come out the
    // same each time, or the size told to libzip would not fit the bytes served later.
    for (std::size_t i = 0; i < parts_.count; ++i) {
      part_.clear();
      parts_.append(i, part_);
      size_ += part_.size();
    }
    part_.clear();
  }
  ~PartsReader() { zip_error_fini(&error_); }
  PartsReader(const PartsReader&) = delete;
  PartsReader& operator=(const PartsReader&) = delete;

  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<PartsReader*>(self)->serve(data, length, command);
  }

 private:
  zip_int64_t serve(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        // Every open starts again at part 0, so the entry can be read more than once.
        next_part_ = 0;
        part_.clear();
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ: return read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
      // Nothing is freed here, as the reader belongs to the list in zip_in_memory and not to
      // libzip.
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  // Fills `out` across part borders and returns 0 once the parts are used up. With parts of 3, 0
  // and 5 bytes and a length of 6, the first call takes 3, passes over the empty part and takes 3
  // more; the second returns the last 2, the third 0.
  zip_int64_t read(char* out, zip_uint64_t length) {
    zip_uint64_t filled = 0;
    while (filled < length) {
      if (offset_ == part_.size()) {
        if (next_part_ == parts_.count) break;
        part_.clear();
        parts_.append(next_part_++, part_);
        offset_ = 0;
        continue;
      }
      std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(length - filled, part_.size() - offset_));
      std::memcpy(out + filled, part_.data() + offset_, n);
      offset_ += n;
      filled += n;
    }
    return static_cast<zip_int64_t>(filled);
  }

  const ZipParts& parts_;
  zip_uint64_t size_ = 0;
  std::size_t next_part_ = 0;
  std::string part_;
  std::size_t offset_ = 0;
  zip_error_t error_;
};

// A source for one entry's data; `readers` keeps the part readers alive until the archive is closed.
zip_source_t* entry_source(zip_t* archive, const ZipEntry& entry, std::list<PartsReader>& readers) {
  if (const auto* bytes = std::get_if<std::string_view>(&entry.data))
    return zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
  // libzip keeps the reader's address, and a std::list does not move its elements when more are
  // added. The reader in turn refers to the ZipParts inside the entry.
  PartsReader& reader = readers.emplace_back(std::get<ZipParts>(entry.data));
  return zip_source_function(archive, PartsReader::callback, &reader);
}

}  // namespace

Result<std::string> zip_in_memory(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) return err(error_text(&error));
  zip_source_keep(target.get());  // the archive's close would free it otherwise
  zip_t* archive = zip_open_from_source(target.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // Two references exist at this point; one is released here and the other by `target`.
  if (!archive) {
    zip_source_free(target.get());  // the reference the archive did not take
    return err(error_text(&error));
  }
  std::list<PartsReader> readers;
  for (const ZipEntry& entry : entries) {
    zip_source_t* data = entry_source(archive, entry, readers);
    if (!data || zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      std::string text = zip_error_strerror(zip_get_error(archive));
      // libzip takes over the source only when the add succeeds, so after a failed add it is still
      // ours to free.
      if (data) zip_source_free(data);
      zip_discard(archive);
      return err(std::move(text));
    }
  }
  // A failed close leaves the archive open, so it has to be discarded, and its error text copied
  // before that.
  if (zip_close(archive) < 0) {
    std::string text = zip_error_strerror(zip_get_error(archive));
    zip_discard(archive);
    return err(std::move(text));
  }
  // The close gave up the archive's reference; the one held by `target` keeps the buffer readable.
  return read_all(target.get());
}

}  // namespace pelmora::core::exports
