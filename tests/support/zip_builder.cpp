/*
 * Packs named byte strings into a new ZIP with libzip, and uses that to make a two-entry DOCX
 * around a given document.xml. libzip only registers entries as they are added and writes the
 * archive on closing, so a write error can first show up in that last call.
 */
#include "support/zip_builder.hpp"

#include <gtest/gtest.h>
#include <zip.h>

namespace pelmora::testing {

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  // ZIP_TRUNCATE drops what an existing file at the path held, so the result has just these
  // entries.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open failed: " << error;
  for (const auto& [name, bytes] : entries) {
    // The archive reads the buffer when it is closed: it must outlive this loop.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    // A successful add hands the source over to the archive, so it must not be freed here.
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive);
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

std::string document_xml(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
         body + "</w:body></w:document>";
}

void write_docx(const std::filesystem::path& path, const std::string& xml) {
  write_zip(path, {{"[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)"}, {"word/document.xml", xml}});
}

}  // namespace pelmora::testing
