/*
 * Prints a raised exc and only then clears it, since clearing frees the message text; a zero code
 * prints nothing.
 */
#include "check_exception.h"

#include "Reel_Control.h"
#include "demo_state.h"
#include "console.h"
#include "number_format.h"

void CheckException(std::string name) {
  if (exc.code == 0) return;
  console::WriteLine(name);
  console::WriteLine("exc.code=" + FormatSigned(exc.code));
  console::WriteLine(std::string("exc.message=") + (exc.message != nullptr ? exc.message : ""));
  Reel_Control::libreel_exception_clear(&exc);
}
