#include <session/Store.hpp>
#include <glib.h>
