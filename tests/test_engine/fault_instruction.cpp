/*
 * Defines in assembly a function that writes to address 0, with a second label on the writing
 * instruction itself. The C++ side formats that label's address without running the instruction,
 * so a caller can log the address first and fault afterwards.
 */
#include "fault_instruction.h"

#include <cctype>
#include <charconv>
#include <cstdint>

// The write is a few bytes of assembly with a label on it: compiled C++ could
// move, merge or drop a write through a null pointer.
#define REEL_TEST_TEXT_(x) #x
// The extra level lets __USER_LABEL_PREFIX__ expand before # turns it into a string.
#define REEL_TEST_TEXT(x) REEL_TEST_TEXT_(x)
#define REEL_TEST_SYMBOL(name) REEL_TEST_TEXT(__USER_LABEL_PREFIX__) #name

#if defined(__ELF__)
// Hidden visibility keeps the global labels out of the library's dynamic symbols.
#define REEL_TEST_INTERNAL(name) ".hidden " REEL_TEST_SYMBOL(name) "\n"
#else
#define REEL_TEST_INTERNAL(name)
#endif

#if defined(__x86_64__) || defined(__i386__)
#define REEL_TEST_ADDRESS_ZERO ""
#define REEL_TEST_WRITE_TO_ZERO "movl $0, 0\n"
#elif defined(__aarch64__)
// Loads the address in an instruction of its own, placed before the second label, so that the
// label still marks the store that faults.
#define REEL_TEST_ADDRESS_ZERO "mov x9, #0\n"
#define REEL_TEST_WRITE_TO_ZERO "str wzr, [x9]\n"
#else
#error "no faulting instruction for this processor"
#endif

// clang-format off
asm(".text\n"
    ".globl " REEL_TEST_SYMBOL(reel_test_fault) "\n" REEL_TEST_INTERNAL(reel_test_fault)
    ".globl " REEL_TEST_SYMBOL(reel_test_fault_instruction) "\n" REEL_TEST_INTERNAL(reel_test_fault_instruction)
    REEL_TEST_SYMBOL(reel_test_fault) ":\n"
    REEL_TEST_ADDRESS_ZERO
    REEL_TEST_SYMBOL(reel_test_fault_instruction) ":\n"
    REEL_TEST_WRITE_TO_ZERO
    "ret\n");
// clang-format on

extern "C" void reel_test_fault();
extern "C" const char reel_test_fault_instruction[];

namespace test_engine {

std::string FaultInstructionAddress() {
  char digits[2 * sizeof(void*)];
  const auto address = reinterpret_cast<std::uintptr_t>(reel_test_fault_instruction);
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, address, 16);
  // to_chars writes no leading zeros: with 8-byte pointers, an address of 8 digits gets 8 zeros in
  // front.
  std::string text(sizeof digits - static_cast<std::size_t>(end.ptr - digits), '0');
  for (const char* p = digits; p != end.ptr; ++p) text.push_back(static_cast<char>(std::toupper(*p)));
  return text;
}

void FaultAtKnownInstruction() { reel_test_fault(); }

}  // namespace test_engine
