#include "model/run_deck.hpp"

#include "shared/runtime.hpp"

void RUNDECK() { stop_run(0); }
