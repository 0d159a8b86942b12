#pragma once
// Small ZIP archives made in a test, such as a DOCX from exact XML.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::testing {

using ZipEntry = std::pair<std::string, std::string>;  // name in the archive, bytes

// Writes the entries, deflated, to a new archive at `path` (fails the test on an error).
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// A DOCX whose word/document.xml is `document_xml` exactly.
void write_docx(const std::filesystem::path& path, const std::string& document_xml);

// document.xml around `body`: the w namespace declared, the body element around it.
std::string document_xml(const std::string& body);

}  // namespace pelmora::testing
