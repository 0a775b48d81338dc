// Placeholder until the geometry cards are read.
#include "model/geometry_input.hpp"

#include "shared/runtime.hpp"

void GEOMIN() { stop_with_message("GEOMETRY INPUT IS NOT AVAILABLE IN THIS BUILD"); }
