#include "engine/segment_field.hpp"
