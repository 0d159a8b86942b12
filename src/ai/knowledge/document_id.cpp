/*
 * Makes document ids with libuuid.
 */
#include "ai/knowledge/document_id.hpp"

#include <uuid/uuid.h>

namespace pelmora::ai {

std::string new_document_id() {
  uuid_t id;
  uuid_generate_random(id);
  // 36 characters and the terminating NUL.
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace pelmora::ai
