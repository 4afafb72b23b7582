// Process entry of the engine's programs.
#pragma once

// Runs the program with the process arguments and returns its exit code.
int QelMain(int argc, char** argv);
