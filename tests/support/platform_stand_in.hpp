#pragma once
// A loopback stand-in for the platform's web and ies hosts as link resolution
// meets them, serving the video files itself: share links redirect to their
// video page, the detail API names a video file on this server, the share page
// carries only a title. Videos are added before start().
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "support/stand_in.hpp"

namespace pelmora::testing {

class PlatformStandIn : public StandIn {
 public:
  enum class Kind {
    Video,     // detail API with the file's address; the file is served whole
    CutShort,  // as Video, but the file breaks off after half its declared length
    PageOnly,  // only the share page's title: a record without a video address
  };

  PlatformStandIn();
  // `id` is all digits. Unknown ids fail every channel. A length above zero goes
  // into the detail API's record, in milliseconds as the platform gives it.
  void add(const std::string& id, Kind kind, std::string bytes = {}, std::uint64_t duration_ms = 0);
  // A video whose detail API names `address` (any text, say "javascript:...") as its file.
  void add_with_address(const std::string& id, std::string address);
  // A share link that names the platform's domain and redirects to the video page.
  std::string share_link(const std::string& id) const;
  // Where the detail API says the video of `id` lies.
  std::string video_url(const std::string& id) const;

 private:
  struct Entry {
    Kind kind;
    std::string bytes;
    std::string address;  // empty: video_url(id)
    std::uint64_t duration_ms = 0;
  };
  const Entry* find(const std::string& id) const;
  std::map<std::string, Entry> videos_;
};

}  // namespace pelmora::testing
