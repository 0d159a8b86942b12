#pragma once
// A link parse that only a cancel can end: the platform stand-in resolves each
// "/s/<n>" share link to a video page, and the local service reads the /parse
// request and never answers it.
#include <string>

#include "core/links/data_service_settings.hpp"
#include "support/hanging_service.hpp"
#include "support/stand_in.hpp"

namespace pelmora::testing {

class HeldLinkParse {
 public:
  // Installs `base` with the platform and the local service pointed at the two
  // stand-ins, and a parse limit no test waits for.
  explicit HeldLinkParse(core::links::DataServiceSettings base);

  // "<platform>/s/<n>?from=zaliqo.com"
  std::string share_link(int n) const;

  StandIn web;
  HangingService local;
};

}  // namespace pelmora::testing
