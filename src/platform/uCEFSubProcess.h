#pragma once
// The engine's helper work (renderer, GPU, utility), done inside this executable.

#include <string>
#include <vector>

// Runs the helper the arguments name (they hold --type=) to its end; returns its exit code.
int RunEngineHelper(std::vector<std::string>& args);
