#pragma once
#include <vector>

#include "app/wiring.hpp"
