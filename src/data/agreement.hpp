#pragma once
// The terms of use: accepted once the config table holds the row
// "agreement_accepted" with the value "true".
#include "data/config_error.hpp"
#include "data/database.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

// A row that cannot be read counts as not accepted.
bool agreement_accepted(Database& db);
Result<void, ConfigError> record_agreement_accepted(Database& db);

}  // namespace pelmora::data
