#pragma once
#include <string>

namespace pelmora::ai {

// A new random (version 4) UUID in lower-case hyphenated form: 36 characters.
std::string new_document_id();

}  // namespace pelmora::ai
