// Generators of the segments of one wire: straight (GW, with a GC taper),
// circular arc (GA) and helix or conical spiral (GH).  Segments are stored as
// their two end points in metres, with radius and tag.
#pragma once

void WIRGEN(double END1X, double END1Y, double END1Z, double END2X, double END2Y,
            double END2Z, double WRAD, double LRATIO, double RRATIO, int NSEGW, int WTAG);

void ARCGEN(int WTAG, int NSEGW, double ARCRAD, double ARCBEG, double ARCEND, double WRAD);

void SPIRGEN(double TURNSP, double HLXLEN, double HRX1, double HRY1, double HRX2,
             double HRY2, double WRAD, int NSEGW, int WTAG);

// Length of wire per turn of a helix whose turn has perimeter PERIM and axial
// spacing TURNSP, and its pitch angle in degrees.
void helix_turn(double PERIM, double TURNSP, double& pitch_deg, double& turn_len);

// Perimeter of an ellipse of semi-axes a and b (Ramanujan's second
// approximation).
double ellipse_perimeter(double a, double b);
