#include "engine/thin_wire_kernels.hpp"
