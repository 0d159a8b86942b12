#pragma once
// The process's log as a test sees it: set up once in a home of its own, read
// from where it stood when the tail was made.
#include <cstddef>
#include <string>

namespace pelmora::testing {

class LogTail {
 public:
  LogTail();  // sets up the process log on first use
  // Every line written since construction, once the writer has caught up.
  std::string text() const;

 private:
  std::size_t start_;
};

}  // namespace pelmora::testing
