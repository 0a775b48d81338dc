#include "engine/basis_functions.hpp"
