#pragma once
// What a user does in the real front end, as page script for the test mode's
// eval: find by visible text or label, click, type into React's controlled
// fields, wait for what the page shows. Every wait gives up with an error that
// names what it waited for, so a journey fails where it stopped.
#include <string>

namespace pelmora::testing {

// `body` (an async function body) with the helper object `T` defined before it:
//   T.until(fn, ms)       first truthy fn() within ms (default the state deadline), else throws
//   T.seen(text, ms)      waits until the page's visible text holds `text`
//   T.button(label)       the first visible, enabled button whose label or text holds it
//   T.click(label)        waits for that button and clicks it
//   T.nav(label)          opens the view of a sidebar entry and waits until it is current
//   T.type(el, text)      sets a field as typing would (React sees the change)
//   T.field(selector)     waits for the first visible element it selects
//   T.watch(/re/g)        notes each text matching it that the page shows from now on
//   T.watched()           what was noted so far
//   T.sleep(ms)
std::string page_script(const std::string& body);

}  // namespace pelmora::testing
