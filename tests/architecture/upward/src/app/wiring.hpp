#pragma once
#include "utils/helper.hpp"
