#pragma once
// The smallest DOCX package around a document.xml: [Content_Types].xml, the
// package and document relationships, the document and its styles (document
// defaults only, no font named), zipped in memory.
#include <string>
#include <string_view>

#include "core/media/export_error.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

// Error: ExportError::Save with libzip's text.
Result<std::string, ExportError> package_docx(std::string_view document_xml);

}  // namespace pelmora::core::media
