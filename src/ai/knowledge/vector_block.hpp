#pragma once
// The store's vectors in memory, so that a search reads no blob: every row of
// document_vectors decoded once, with its sum of squares, and grouped by length
// into RowTiles. Each row keeps its place in table order, so a search gives what
// a scan of the table in that order gives.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ai/knowledge/row_tiles.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

struct VectorHit {
  std::string document_id;
  float score;

  bool operator==(const VectorHit&) const = default;
};

class VectorBlock {
 public:
  // Rows as read from the table, in table order.
  void add_stored(std::string id, std::span<const std::byte> blob, std::int64_t dimension);
  // A row that cannot be read; searches fail with its cause while it is there.
  // `id` is its document id when that much could be read.
  void add_unreadable(std::optional<std::string> id, std::string cause);

  // What INSERT OR REPLACE leaves: a row with this id goes, the new one comes last.
  void replace(const std::string& id, std::span<const float> vector);
  // What DELETE ... WHERE document_id = ?1 leaves.
  void remove(const std::string& id);
  void clear();

  std::size_t size() const { return places_.size(); }

  // Every row scored against the query, highest first, cut after `limit`.
  // Fails with the first unreadable row's cause while there is one.
  Result<std::vector<VectorHit>> search(std::span<const float> query, std::size_t limit) const;

 private:
  struct Group {
    explicit Group(std::size_t length) : tiles(length) {}
    RowTiles tiles;
    std::vector<std::string> ids;       // by slot
    std::vector<std::uint64_t> orders;  // by slot
    std::vector<float> norms;           // by slot: √(sum of squares)
  };
  struct Place {
    std::size_t length;
    std::size_t slot;
  };
  struct Unreadable {
    std::optional<std::string> id;
    std::string cause;
  };

  void append(std::string id, std::span<const float> row);

  std::map<std::size_t, Group> groups_;  // by decoded length
  std::unordered_map<std::string, Place> places_;
  std::vector<Unreadable> unreadable_;  // in table order
  std::uint64_t next_order_ = 0;
};

}  // namespace pelmora::ai
