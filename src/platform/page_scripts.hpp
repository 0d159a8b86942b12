#pragma once
// Scripts the desktop layer puts into the app's pages before any page script runs
// (their sources: src/platform/scripts/*.js).
#include <string>
#include <string_view>

namespace pelmora::platform {

// `window.__PELMORA__`: invoke(name, args) -> promise of the JSON result (rejected
// with the error value), listen(event, handler) -> promise of the function that
// ends the subscription, the callback registry the back end delivers events to,
// and the window's own label.
std::string bridge_script(std::string_view window_label);

// A left press on an element carrying `data-pelmora-drag-region` (not "false")
// moves the window; the second press of a double click at one place on the screen
// toggles maximisation (a press that moved the window starts no double click).
std::string drag_region_script();

// A click on a link with target "_blank" (or any link with ctrl or shift held) to an
// http, https, mailto or tel address asks the opener to open it instead.
std::string link_opener_script();

}  // namespace pelmora::platform
