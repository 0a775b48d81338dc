// Segment lookup by (tag, position) and the angle helpers.
#pragma once
#include "shared/complex.hpp"

// Segment number of position IPOS among the segments of tag ITAG (ITAG 0:
// IPOS is the absolute number).  Stops the run with a message when there is
// no such segment.
int TAGSEG(int ITAG, int IPOS);

// atan2 that is 0 at the origin, radians.
double SATAN2(double YVAL, double XVAL);

// Phase of ZVAL in degrees.
double ZPHASE(cplx ZVAL);
