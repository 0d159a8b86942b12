#pragma once
// One knowledge-base document: the row of the documents table and the entry
// of the open knowledge base's list.
#include <string>

namespace pelmora::ai {

struct Document {
  std::string id;  // a random UUID for documents added from a file
  std::string name;
  std::string category;
  std::string content;
  std::string created_at;  // RFC 3339, UTC written as +00:00

  bool operator==(const Document&) const = default;
};

}  // namespace pelmora::ai
