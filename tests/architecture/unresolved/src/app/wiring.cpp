#include <utils/helper.hpp>
#include "utils/helper.hpp"
#include "utils/moved_away.hpp"
#include <no_such_library/header.h>
#include WIRING_HEADER
