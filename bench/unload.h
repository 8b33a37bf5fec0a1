// Workloads 8 and 9: the library's life in a host process. A host that
// scans its plug-ins loads each, reads a property and frees it again; a
// host that ends a script run may exit while commands still run.
#pragma once
#include <string>

namespace bench {

// Workload 8: load, OnLoad, Get "Plugin_Name", OnUnload and free, against
// the trivial plug-in built beside the product, side by side: the time of a
// cycle, and the growth of the process's memory and handles per cycle after
// warm-up cycles. Then the time a free takes while a setVal on a 20 MB file
// in dir runs. tag prefixes the record keys.
void LoadFreeCycles(const std::string& dir, const std::string& tag);

// Workload 9: a host process that exits while commands on a 20 MB file in
// dir run and their messages wait for a busy window, against one that
// loaded the product and ran nothing, and one that never loaded it.
void ProcessExit(const std::string& dir, const std::string& tag);

// The child of workload 9 (pellorin_bench --exit-child FILE KIND): kind 0
// never loads the product, 1 runs nothing, 2 starts the commands.
int ExitChild(const std::string& file, int kind);

}  // namespace bench
