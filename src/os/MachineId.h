#pragma once
// The machine identifier ("/etc/machine-id" or D-Bus's copy); empty when the system has none.
#include <string>

std::string Host_MachineId();
