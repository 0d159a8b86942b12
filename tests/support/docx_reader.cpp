/*
 * Turns a DOCX package into plain values that tests can compare. Paragraphs and element names both
 * come from word/document.xml, which is unpacked whole into memory and parsed into a pugixml tree.
 * Each call opens the archive or parses the document afresh and shares no state with other calls,
 * so a changed file is seen at the next call. Failures to open, read or parse surface as
 * std::runtime_error.
 */
#include "support/docx_reader.hpp"

#include <pugixml.hpp>
#include <zip.h>

#include <set>
#include <stdexcept>

namespace pelmora::testing {
namespace {

// Owns the libzip handle for one scope. A failed open throws from the constructor, so the
// destructor never sees a null handle; zip_discard closes without writing anything back.
struct Archive {
  explicit Archive(const std::filesystem::path& path) {
    int error = 0;
    zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) throw std::runtime_error("not a ZIP archive: " + path.string());
  }
  ~Archive() { zip_discard(zip); }
  zip_t* zip;
};

// Blank-only texts are kept, as a word processor keeps them.
void load_document_xml(const std::filesystem::path& docx, pugi::xml_document& doc) {
  std::string xml = zip_entry(docx, "word/document.xml");
  // Without parse_ws_pcdata pugixml drops whitespace-only text nodes, and a w:t holding one space
  // would read as empty.
  auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) throw std::runtime_error(std::string("document.xml does not parse: ") + parsed.description());
}

// Adds the names of all descendants, but not that of the node itself.
void collect_names(pugi::xml_node node, std::set<std::string>& names) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    names.insert(child.name());
    collect_names(child, names);
  }
}

}  // namespace

std::vector<std::string> zip_entry_names(const std::filesystem::path& archive) {
  Archive a(archive);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(a.zip, 0); ++i)
    names.push_back(zip_get_name(a.zip, static_cast<zip_uint64_t>(i), 0));
  return names;
}

std::string zip_entry(const std::filesystem::path& archive, const std::string& name) {
  Archive a(archive);
  zip_stat_t stat;
  if (zip_stat(a.zip, name.c_str(), 0, &stat) != 0) throw std::runtime_error("no entry " + name);
  zip_file_t* file = zip_fopen(a.zip, name.c_str(), 0);
  if (!file) throw std::runtime_error("cannot open entry " + name);
  std::string bytes(stat.size, '\0');
  zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
  zip_fclose(file);
  // Also catches a failed read, for which zip_fread returns -1.
  if (got != static_cast<zip_int64_t>(bytes.size())) throw std::runtime_error("short entry " + name);
  return bytes;
}

std::vector<DocxParagraph> docx_paragraphs(const std::filesystem::path& docx) {
  pugi::xml_document doc;
  load_document_xml(docx, doc);
  std::vector<DocxParagraph> out;
  // Only direct children of the body count, so paragraphs inside tables are left out. A missing
  // element gives a null node and an empty result.
  for (pugi::xml_node p : doc.child("w:document").child("w:body").children("w:p")) {
    DocxParagraph paragraph;
    paragraph.alignment = p.child("w:pPr").child("w:jc").attribute("w:val").value();
    for (pugi::xml_node run : p.children("w:r")) {
      paragraph.has_run = true;
      for (pugi::xml_node prop : run.child("w:rPr").children()) {
        // Drops the "w:" prefix: <w:sz w:val="48"/> becomes "sz=48", <w:b/> just "b". All runs of
        // the paragraph add to one list.
        std::string entry = std::string(prop.name()).substr(2);
        if (auto val = prop.attribute("w:val")) entry += "=" + std::string(val.value());
        paragraph.run_properties.push_back(entry);
      }
      // Texts in order, a break as a line feed.
      for (pugi::xml_node piece : run.children()) {
        const std::string name = piece.name();
        if (name == "w:br") paragraph.text += '\n';
        if (name != "w:t") continue;
        paragraph.text += piece.text().get();
        if (std::string(piece.attribute("xml:space").value()) != "preserve") paragraph.preserves_space = false;
      }
    }
    out.push_back(std::move(paragraph));
  }
  return out;
}

std::vector<std::string> docx_body_element_names(const std::filesystem::path& docx) {
  pugi::xml_document doc;
  load_document_xml(docx, doc);
  // The set makes the result sorted and free of duplicates, not in document order.
  std::set<std::string> names;
  collect_names(doc.child("w:document").child("w:body"), names);
  return {names.begin(), names.end()};
}

}  // namespace pelmora::testing
