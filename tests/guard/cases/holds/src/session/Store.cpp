#include "Store.hpp"
#include "../base/Text.hpp"
