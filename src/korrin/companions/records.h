// The raylib records are part of korrin's public headers (include/korrin/),
// which define them once for the package and for native modules built on
// it. The relative path keeps this name working for the headless backend,
// which builds without the public include directory.
#ifndef KORRIN_COMPANIONS_RECORDS_H
#define KORRIN_COMPANIONS_RECORDS_H

#include "../../../include/korrin/records.h"

#endif
