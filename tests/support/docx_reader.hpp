#pragma once
// Reads a DOCX package back the way a word processor's importer sees it: the ZIP
// entries with libzip, the paragraphs of word/document.xml with pugixml.
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::testing {

std::vector<std::string> zip_entry_names(const std::filesystem::path& archive);
// The entry's bytes; throws when the archive or the entry cannot be read.
std::string zip_entry(const std::filesystem::path& archive, const std::string& name);

struct DocxParagraph {
  std::string alignment;  // w:jc's value, empty when not set
  bool has_run = false;
  std::vector<std::string> run_properties;  // in document order: "b", "color=666666", "sz=48"
  std::string text;                         // the w:t texts joined, each w:br a line feed
  bool preserves_space = true;              // every w:t has xml:space="preserve"
};

// The paragraphs of the body in order.
std::vector<DocxParagraph> docx_paragraphs(const std::filesystem::path& docx);
// Every element name that occurs inside w:body.
std::vector<std::string> docx_body_element_names(const std::filesystem::path& docx);

}  // namespace pelmora::testing
