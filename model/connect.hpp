// Connection of the structure at the GE card: end-connection codes, ground
// contacts, wires ending on patches, averaging of joined ends, the totals and
// symmetry report, the multiple-junction table and the join lists of a
// stored Green's-function structure.
#pragma once

// IGNDF: 0 no ground plane; > 0 ground plane with the ground checks and
// contacts of segment ends; < 0 ground plane without them.
void CONNECT(int IGNDF);
