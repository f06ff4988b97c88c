#include <base/Widgets.hpp>
