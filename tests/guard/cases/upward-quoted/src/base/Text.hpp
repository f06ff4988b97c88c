#pragma once
#include "web/Pool.hpp"
