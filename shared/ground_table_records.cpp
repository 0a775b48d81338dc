/*
 * Defines the ground records without thread_local, so all threads share one copy.
 */
#include "shared/ground_table_records.hpp"

GRIDTAB_t GRIDTAB;
SOMPAR_t SOMPAR;
SOMPTH_t SOMPTH;
