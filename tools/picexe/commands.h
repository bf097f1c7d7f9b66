// The picexe commands, one file each. A command's callback leaves the
// process's exit status in commandStatus().
#pragma once

#include <CLI/CLI.hpp>

int& commandStatus();

void addShowCommand(CLI::App& app);
void addMakeCommand(CLI::App& app);
void addInfoCommand(CLI::App& app);
void addExtractCommand(CLI::App& app);
void addRestubCommand(CLI::App& app);
void addRunCommand(CLI::App& app);
void addSampleCommand(CLI::App& app);
