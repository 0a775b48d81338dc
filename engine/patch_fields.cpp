#include "engine/patch_fields.hpp"
