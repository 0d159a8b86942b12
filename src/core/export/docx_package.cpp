/*
 * Wraps a document.xml, supplied in parts, with four fixed parts and zips them into a string. A
 * reader starts at the content types and the package relationships, which lead to the document,
 * whose own relationships lead to the styles. The part names therefore occur both in these
 * constants and in the zip's list, and have to agree.
 */
#include "core/export/docx_package.hpp"

namespace pelmora::core::exports {
namespace {

// The Default for "xml" would make the document and the styles plain application/xml, so each has
// an Override with its real type. Both relationship parts are covered by the Default for "rels". A
// new part of a special type needs its own Override here.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

// Targets are relative to the folder of the part they belong to: from the package root it is
// word/document.xml, while the document's own relationships say just styles.xml.
constexpr std::string_view kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/>)"
    R"(</Relationships>)";

// The styles part is found through the document's own relationships.
constexpr std::string_view kDocumentRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" )"
    R"(Target="styles.xml"/>)"
    R"(</Relationships>)";

// Document defaults only: 11 pt text, no font named.
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault/></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(</w:styles>)";

}  // namespace

Result<std::string, ExportError> package_docx(const ZipParts& document_xml) {
  // Renaming an entry means changing its Override and the relationship that targets it as well.
  auto zipped = zip_in_memory({{"[Content_Types].xml", kContentTypes},
                               {"_rels/.rels", kPackageRelationships},
                               {"word/document.xml", document_xml},
                               {"word/_rels/document.xml.rels", kDocumentRelationships},
                               {"word/styles.xml", kStyles}});
  if (!zipped) return err(ExportError::save(zipped.error()));
  return std::move(*zipped);
}

}  // namespace pelmora::core::exports
