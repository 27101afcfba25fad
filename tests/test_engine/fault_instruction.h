// A processor fault at an instruction whose address is known, so that a test can
// tell exactly which address the program's fault report has to name.
#pragma once

#include <string>

namespace test_engine {

// The faulting instruction's address in upper-case hexadecimal, two digits per
// byte of a pointer: the form of the program's fault report.
std::string FaultInstructionAddress();

// Writes to address 0.
void FaultAtKnownInstruction();

}  // namespace test_engine
