#pragma once
#include "base/Text.hpp"
#include <base/Text.hpp>
