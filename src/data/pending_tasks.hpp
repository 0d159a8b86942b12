#pragma once
// The pending queue: tasks in the order they were added, found by id through an
// index and taken out from anywhere without moving the others, with their counts
// by status kept as they change. Not locked: the queue's pending lock guards it.
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/task_queue_model.hpp"
#include "data/task_status_counts.hpp"

namespace pelmora::data {

class PendingTasks {
 public:
  using const_iterator = std::list<Task>::const_iterator;

  void push_back(Task task);
  // The first task with the id, or null.
  const Task* find(std::string_view id) const;
  // Runs `change` on the first task with the id (which must keep its id); false
  // when there is none.
  bool update(std::string_view id, const std::function<void(Task&)>& change);
  // Removes the first task with the id; the ones behind it keep their order.
  std::optional<Task> take(std::string_view id);
  void clear();

  std::size_t size() const { return tasks_.size(); }
  const TaskStatusCounts& counts() const { return counts_; }
  const_iterator begin() const { return tasks_.begin(); }
  const_iterator end() const { return tasks_.end(); }

 private:
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  using Index = std::unordered_map<std::string, std::list<Task>::iterator, IdHash, std::equal_to<>>;

  // After the indexed task with `id` left: indexes the next one with that id, if any.
  void index_next_with_id(const std::string& id);

  std::list<Task> tasks_;
  Index first_with_id_;
  // Tasks whose id an earlier task already had. Ids are unique as made, so this
  // stays 0 and taking a task never has to look for another with its id.
  std::size_t repeated_ids_ = 0;
  TaskStatusCounts counts_;
};

}  // namespace pelmora::data
