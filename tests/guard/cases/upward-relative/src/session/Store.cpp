#include "../web/Pool.hpp"
