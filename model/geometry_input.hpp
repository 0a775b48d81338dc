// Geometry input: reads the geometry cards up to GE, builds the structure
// model in STRCNT, SEGGEO and SEGSZ, connects it and lists it.
#pragma once

void GEOMIN();

// Stop the run with the dimension message when a structure of NSEG
// segments and NPAT patches would not fit the per-index arrays.  Every
// routine that stores segments or patches calls it with the counts it is
// about to reach, before it stores anything.
void check_structure_room(long nseg, long npat);
