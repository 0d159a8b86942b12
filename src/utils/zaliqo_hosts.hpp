#pragma once
// The platform's names, all in one place. The two hosts are the defaults of the
// data-service endpoints (utils/system/environment.hpp); the three link-test names are fixed.
#include <string_view>

namespace pelmora::zaliqo_hosts {

// Registrable domain of the web host and the short-link host.
inline constexpr std::string_view kDomain = "zaliqo.com";
// Host of the short share links; lies under kDomain.
inline constexpr std::string_view kShortLinkHost = "v.zaliqo.com";
// The second domain: kDomain with "ies" in front.
inline constexpr std::string_view kIesDomain = "ieszaliqo.com";

// Web host of kDomain and of kIesDomain.
inline constexpr std::string_view kWebHost = "www.zaliqo.com";
inline constexpr std::string_view kIesHost = "www.ieszaliqo.com";

}  // namespace pelmora::zaliqo_hosts
