// The same subsystem's widgets: not a core file, so the one-way check does
// not look here.
#include "reports/printing.h"
