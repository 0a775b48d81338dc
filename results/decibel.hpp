// Decibels of power and amplitude ratios, with a floor of -999.99 below 1e-20.
#pragma once

double DECIBL(int DBMODE, double VAL);
double DBPOW(double VAL);
double DBAMP(double VAL);
