#include "engine/segment_hfield.hpp"
