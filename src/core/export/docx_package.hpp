#pragma once
// The smallest DOCX package around a document.xml: [Content_Types].xml, the
// package and document relationships, the document and its styles (document
// defaults only, no font named), zipped in memory.
#include <string>

#include "core/export/export_error.hpp"
#include "core/export/zip_in_memory.hpp"
#include "utils/result.hpp"

namespace pelmora::core::exports {

// `document_xml` comes a part at a time. Error: ExportError::Save with libzip's text.
Result<std::string, ExportError> package_docx(const ZipParts& document_xml);

}  // namespace pelmora::core::exports
