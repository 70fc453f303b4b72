#pragma once

// Registers every tool page's factory with the shell's route table.
void registerAllPages();
