#pragma once
#include "app/wiring.hpp"
