// The second export of the team builder built for tests of running out of memory.
#include "tests/integration/allocation_failure_export.h"
