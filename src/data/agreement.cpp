/*
 * Stores and reads the consent to the terms as one config row, using the same key for both
 * directions.
 */
#include "data/agreement.hpp"

namespace pelmora::data {
namespace {

constexpr const char* kAgreementKey = "agreement_accepted";

}  // namespace

bool agreement_accepted(Database& db) {
  auto row = read_config_value(db, kAgreementKey);
  // Tests in turn that the read succeeded, that the row exists and that its text matches exactly.
  return row && *row && **row == "true";
}

Result<void, ConfigError> record_agreement_accepted(Database& db) {
  if (auto written = write_config_value(db, kAgreementKey, "true"); !written)
    return err(ConfigError::database(std::move(written).error()));
  return {};
}

}  // namespace pelmora::data
