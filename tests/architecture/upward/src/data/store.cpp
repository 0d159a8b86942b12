#include <app/wiring.hpp>
