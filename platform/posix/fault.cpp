// Processor faults arrive as signals. The handler runs on its own stack, so that
// a stack overflow is reported too, and may be entered again by a fault inside a
// clean-up it runs. The clean-up's deadline is an alarm: SIGALRM interrupts the
// wait of a clean-up that cannot finish, or reaches another thread that does not
// block it, and the report is written from that handler.
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "platform.h"

namespace platform {
namespace {

constexpr int kAccessViolation = 216;
constexpr int kDivisionByZero = 200;
constexpr int kOtherFault = 217;

FaultHandler fault_handler = nullptr;
DeadlineHandler deadline_handler = nullptr;
pthread_t program_thread;
alignas(16) char handler_stack[64 * 1024];

std::uintptr_t InstructionAddress(const void* context) {
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(machine->gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->pc);
#else
  (void)machine;
  return 0;
#endif
}

int RuntimeErrorOf(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
    case SIGBUS:
      return kAccessViolation;
    case SIGFPE:
      return kDivisionByZero;
    default:
      return kOtherFault;
  }
}

void OnSignal(int signal_number, siginfo_t*, void* context) {
  if (!pthread_equal(pthread_self(), program_thread)) {
    // A fault on one of the engine's own threads is the engine's: the
    // instruction runs again and the system's default action ends the process.
    signal(signal_number, SIG_DFL);
    return;
  }
  fault_handler(RuntimeErrorOf(signal_number), InstructionAddress(context));
}

void OnAlarm(int) { deadline_handler(); }

}  // namespace

void InstallFaultTrap(FaultHandler on_fault) {
  fault_handler = on_fault;
  program_thread = pthread_self();
  stack_t stack{};
  stack.ss_sp = handler_stack;
  stack.ss_size = sizeof handler_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal_number, &action, nullptr);
}

void ArmFaultDeadline(unsigned seconds, DeadlineHandler on_expiry) {
  deadline_handler = on_expiry;
  struct sigaction action {};
  action.sa_handler = OnAlarm;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(seconds);
}

// An alarm that fired meanwhile then goes to another thread, where the report
// finds this thread's under way and leaves the end to it.
void DisarmFaultDeadline() {
  alarm(0);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);
}

}  // namespace platform
