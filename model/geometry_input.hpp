// Geometry input: reads the geometry cards up to GE and builds the structure.
#pragma once

void GEOMIN();
