// The one record of engine parameters; the option table above fills it.
#include "eval/params.h"

cEngineParams engineParams;
