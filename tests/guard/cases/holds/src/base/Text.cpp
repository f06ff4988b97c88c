#include "Text.hpp"
