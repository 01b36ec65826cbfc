// Test and benchmark programs link the framework statically and have no plug-in start-up:
// this builds the process globals, in the library's order, before any other initialiser of
// the program runs.
#include "Core/ModuleInit.h"

[[gnu::constructor(101)]] static void buildModuleGlobals() { zel::initModuleGlobals(); }
