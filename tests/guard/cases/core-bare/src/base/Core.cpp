#include "Helper.hpp"
