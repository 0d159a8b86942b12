#include "utils/logger.hpp"

namespace pelmora::log {

// Placeholder until the daily-file writer lands: nothing is set up, lines are discarded.
bool enabled(Level) { return false; }
void write(Level, std::string_view) {}

}  // namespace pelmora::log
