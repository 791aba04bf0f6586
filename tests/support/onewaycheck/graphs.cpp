// A core file of a subsystem before reports: the one-way check names the
// reports header only; the earlier common header and the state header the
// check allows pass.
#include "common/printtarget.h"
#include "exam/examstate.h"
#include "reports/printing.h"
