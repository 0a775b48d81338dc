/*
 * Defines the one shared section transform table, zeroed at start.
 */
#include "shared/matrix_records.hpp"

SYMROT_t SYMROT;
