#pragma once
// The test mode's redirection of the platform's hosts, read from the same
// variables the local link service reads (ZALIQO_WEB_BASE, ZALIQO_IES_BASE), so
// one loopback stand-in serves the app and the service alike.
#include "core/links/data_service_settings.hpp"

namespace pelmora::driven {

// Points `data_services` at the stand-in those variables name, if any.
void apply_test_environment(core::links::DataServiceSettings& data_services);

}  // namespace pelmora::driven
