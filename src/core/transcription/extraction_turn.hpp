#pragma once
// A batch's turn to extract: its holder is the one run of the batch that may
// start or extract. hand_on() (at the latest on destruction) passes it on, once.
#include <functional>
#include <utility>

namespace pelmora::core::transcription {

class ExtractionTurn {
 public:
  explicit ExtractionTurn(std::function<void()> pass_on) : pass_on_(std::move(pass_on)) {}
  ExtractionTurn(const ExtractionTurn&) = delete;
  ExtractionTurn& operator=(const ExtractionTurn&) = delete;
  ~ExtractionTurn() { hand_on(); }
  void hand_on() {
    if (auto pass_on = std::exchange(pass_on_, {})) pass_on();
  }

 private:
  std::function<void()> pass_on_;
};

}  // namespace pelmora::core::transcription
